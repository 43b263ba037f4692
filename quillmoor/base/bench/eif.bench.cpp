// EIF tile decoding beside the bare libraries, pair by pair in one run:
// JPEG imagery tiles through base::Eif::LoadImagery beside libjpeg-turbo
// decoding the same JPEG bytes, and terrain tiles through
// base::Eif::DecompressTerrain beside CBR::decompress3 alone over the same
// packed samples. Prints tiles per second and the ratio of each pair; the
// JPEG ratio comes from the two decoders taking turns tile by tile, the
// others from repetitions interleaved in a random order.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/generic/bench/time.reporter.h"
#include "framework/generic/cbr.h"
#include "framework/generic/test/thread.cpu.clock.h"
#include "framework/image/bench/bare.libjpeg.h"
#include "framework/image/image.h"
#include "quillmoor/base/imagery/eif.h"

namespace {

typedef std::vector<unsigned char> Bytes;
const unsigned kSamples = 33 * 33;
const unsigned kBits = 12;

Bytes JpegBytes() {
  std::ifstream in(std::string(QM_BASE_FIXTURES) + "/tile.south-first.jpg", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string s = bytes.str();
  return Bytes(s.begin(), s.end());
}

Bytes JpegTile() {
  base::Eif::Header h;
  h.Set(base::Eif::kJpeg, false, false);
  Bytes tile(h.m_bytes, h.m_bytes + sizeof h.m_bytes);
  Bytes jpeg = JpegBytes();
  tile.insert(tile.end(), jpeg.begin(), jpeg.end());
  return tile;
}

// A terrain payload: 28-byte head, then 1089 samples of 12 bits.
Bytes TerrainPayload() {
  Bytes p(28 + (kSamples * kBits + 31) / 32 * 4, 0);
  const uint32_t kind = 1;
  const uint16_t bits = kBits, side = 33;
  const float range[4] = {0, 1000, 100, 900};
  std::memcpy(&p[4], &kind, 4);
  std::memcpy(&p[8], &bits, 2);
  std::memcpy(&p[10], &side, 2);
  std::memcpy(&p[12], range, 16);
  for (size_t i = 28; i < p.size(); ++i) p[i] = static_cast<unsigned char>(i * 151);
  return p;
}

void BM_EifJpegTile(benchmark::State& state) {
  const Bytes tile = JpegTile();
  for (auto _ : state) {
    image::Image img;
    base::Eif::Header h;
    bool ok = base::Eif::LoadImagery(img, h, tile.data(), tile.size());
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(img.GetData());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareLibjpegTile(benchmark::State& state) {
  const Bytes jpeg = JpegBytes();
  Bytes pixels;
  for (auto _ : state) {
    bench::DecodeWithBareLibjpeg(jpeg.data(), jpeg.size(), pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// The two decoders in turn, tile by tile, each timed by the CPU time of the
// thread: on a shared machine the load changes from second to second, and
// two benchmarks run one after the other meet different loads (ratios
// between 0.5 and 1.1 in one hour), where turns meet the same. Each tile
// through the reader lands in a new image, as each load's does.
void BM_JpegTilePair(benchmark::State& state) {
  const Bytes tile = JpegTile();
  const Bytes jpeg = JpegBytes();
  Bytes pixels;
  double ours = 0, bare = 0;
  bool ours_first = true;
  for (auto _ : state) {
    // Which goes first alternates, so neither always finds the caches as
    // the other left them.
    for (int turn = 0; turn < 2; ++turn) {
      const double t0 = ThreadCpuSeconds();
      if ((turn == 0) == ours_first) {
        image::Image img;
        base::Eif::Header h;
        bool ok = base::Eif::LoadImagery(img, h, tile.data(), tile.size());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(img.GetData());
        ours += ThreadCpuSeconds() - t0;
      } else {
        bench::DecodeWithBareLibjpeg(jpeg.data(), jpeg.size(), pixels);
        benchmark::DoNotOptimize(pixels.data());
        bare += ThreadCpuSeconds() - t0;
      }
    }
    ours_first = !ours_first;
  }
  const double n = double(state.iterations());
  state.counters["eif_us"] = ours / n * 1e6;
  state.counters["bare_us"] = bare / n * 1e6;
  state.counters["ratio"] = ours > 0 ? bare / ours : 0;
}

void BM_EifTerrainTile(benchmark::State& state) {
  const Bytes payload = TerrainPayload();
  std::vector<float> grid(kSamples);
  for (auto _ : state) {
    Range<double> range;
    bool ok = base::Eif::DecompressTerrain(range, grid.data(), payload.size(), payload.data());
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(grid.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareDecompress3(benchmark::State& state) {
  const Bytes payload = TerrainPayload();
  std::vector<float> grid(kSamples);
  CBR codec;
  codec.dst = grid.data();
  codec.dst_stride = sizeof(float);
  codec.src = payload.data() + 28;
  codec.src_size = payload.size() - 28;
  codec.count = kSamples;
  codec.bits = kBits;
  codec.min = -0.8;
  codec.max = 0.8;
  for (auto _ : state) {
    bool ok = codec.decompress3();
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(grid.data());
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmarks' repetitions run interleaved in a random order: a pair
  // compared one after the other then meets the same loads of a shared
  // machine, not the loads of two different half-minutes. A flag given on
  // the command line comes later and wins.
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave);
  args.push_back(nullptr);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  bench::TimeReporter reporter;  // median real time per tile, by benchmark name
  for (auto* b : {benchmark::RegisterBenchmark("BM_EifJpegTile", BM_EifJpegTile),
                  benchmark::RegisterBenchmark("BM_BareLibjpegTile", BM_BareLibjpegTile),
                  benchmark::RegisterBenchmark("BM_JpegTilePair", BM_JpegTilePair),
                  benchmark::RegisterBenchmark("BM_EifTerrainTile", BM_EifTerrainTile),
                  benchmark::RegisterBenchmark("BM_BareDecompress3", BM_BareDecompress3)}) {
    b->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double eif_us = reporter.counters["BM_JpegTilePair:eif_us"], bare_us = reporter.counters["BM_JpegTilePair:bare_us"];
  if (eif_us > 0 && bare_us > 0)
    std::printf("JPEG imagery tiles, in turns: %.0f/s through the EIF reader, %.0f/s bare (CPU time); ratio %.2f\n",
                1e6 / eif_us, 1e6 / bare_us, reporter.counters["BM_JpegTilePair:ratio"]);
  const char* pairs[2][3] = {{"BM_EifJpegTile", "BM_BareLibjpegTile", "JPEG imagery tiles, one after the other"},
                             {"BM_EifTerrainTile", "BM_BareDecompress3", "terrain tiles"}};
  for (auto& pair : pairs) {
    double ours = reporter.times[pair[0]], bare = reporter.times[pair[1]];
    if (ours > 0 && bare > 0)
      std::printf("%s: %.0f/s through the EIF reader, %.0f/s bare; ratio %.2f%s\n", pair[2], 1e6 / ours, 1e6 / bare,
                  bare / ours, reporter.CpuRatio(pair[1], pair[0]).c_str());
  }
  bench::PrintRatio("JPEG imagery tiles in turns, EIF reader / bare libjpeg-turbo", reporter.counters["BM_JpegTilePair:ratio"],
                    1, bench::AtLeast(0.9));
  reporter.PrintSpeedRatio("JPEG imagery tiles one after the other, EIF reader / bare libjpeg-turbo", "BM_EifJpegTile",
                           "BM_BareLibjpegTile", bench::AtLeast(0.9));
  reporter.PrintSpeedRatio("terrain tiles, EIF reader / bare decompress", "BM_EifTerrainTile", "BM_BareDecompress3",
                           bench::NoGoal());
  benchmark::Shutdown();
  return 0;
}
