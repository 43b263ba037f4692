// The sample world's borders root tile (bin/world's pack): its decode on the
// post-processing side beside a bare unpack of the same coordinate stream,
// and, separately, the main thread's part of its load completion (the 177
// features resolved into a fresh layer's map, spans taking their
// references). Prints both and the decode's ratio to the bare unpack.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/generic/bench/time.reporter.h"
#include "framework/generic/bit.h"
#include "interfaces/tile.header.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/pack/pack.reader.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/vector.layer.h"

using namespace VectorLayer;

namespace {

struct Borders {
  qm::string header, root;
  TileSnapshot snapshot;
  bool ok = false;
};

qm::string ReadWhole(pack::PackReader& reader, int file, bool chunk) {
  if (file < 0) return "";
  TileHeader h;
  if (!chunk) {
    const unsigned whole = reader.GetFileInfo(unsigned(file)).size;  // with the tile header
    if (whole < 6) return "";
    const unsigned size = whole - 6;
    qm::string bytes(size, '\0');
    return reader.ReadFileHeader(&h, &bytes[0], unsigned(file), 0, size) ? bytes : "";
  }
  pack::PackReader::ChunkInfo c = reader.FindDataChunk(0, unsigned(file));
  const pack::PackDataHeader* info = reader.GetDataChunkInfo(c);
  if (!info) return "";
  qm::string bytes(info->size, '\0');
  return reader.ReadDataChunk(&h, &bytes[0], c, 0, info->size) ? bytes : "";
}

const Borders& World() {
  static Borders b = [] {
    Borders out;
    pack::PackReader reader;
    if (!reader.Open(QM_WORLD_BUNDLE "/packs/world.qmp")) return out;
    const int file = reader.FindFile("borders", pack::kPackLayer);
    out.header = ReadWhole(reader, file, false);
    out.root = ReadWhole(reader, file, true);
    LayerFileInfo info;
    FormatError error;
    uint32_t version = 0;
    if (ParseLayerHeader(out.header.data(), out.header.size(), info, error, version) != HeaderParse::kOk) return out;
    out.snapshot.name = "borders";
    out.snapshot.geometry_type = info.geometry_type;
    out.snapshot.layer_region = info.region;
    out.snapshot.tile_region = base::Node::compute_region(0, false);
    out.ok = !out.root.empty();
    return out;
  }();
  return b;
}

void BM_DecodeBorders(benchmark::State& state) {
  const Borders& w = World();
  for (auto _ : state) {
    DecodedTile out;
    FormatError error;
    if (DecodeNodeTile(w.snapshot, w.root.data(), w.root.size(), out, error) != TileDecode::kOk)
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(out.vertices.data());
  }
}

void BM_BareUnpack(benchmark::State& state) {
  const Borders& w = World();
  uint32_t vertices = 0;
  std::memcpy(&vertices, w.root.data() + 12, 4);
  const size_t bytes = bit::required_bytes(2 * uint64_t(vertices), 24);
  const AABR<double> r = TileCoordinateRegion(w.snapshot.layer_region, w.snapshot.tile_region);
  std::vector<double> xy(2 * size_t(vertices));
  const double scale = 1.0 / double((1u << 24) - 1);
  for (auto _ : state) {
    bit::packer p(w.root.data() + 40, bytes);
    for (uint32_t i = 0; i < vertices; ++i) {
      xy[2 * i] = r.min.x + p.extract(24) * scale * (r.max.x - r.min.x);
      xy[2 * i + 1] = r.min.y + p.extract(24) * scale * (r.max.y - r.min.y);
    }
    benchmark::DoNotOptimize(xy.data());
  }
}

// The completion's resolution of the records into a fresh layer.
void BM_TakeBorders(benchmark::State& state) {
  const Borders& w = World();
  DecodedTile decoded;
  FormatError error;
  DecodeNodeTile(w.snapshot, w.root.data(), w.root.size(), decoded, error);
  for (auto _ : state) {
    state.PauseTiming();
    DecodedTile copy = decoded;
    Layer* layer = new Layer();
    LayerNode* node = new LayerNode(layer, nullptr);
    state.ResumeTiming();
    node->Take(copy, *layer);
    state.PauseTiming();
    if (layer->features.size() != 177) state.SkipWithError("features");
    delete node;
    delete layer;
    state.ResumeTiming();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Each iteration frees all it decoded: without these the allocator hands
  // the pages back to the kernel and every iteration faults them in again,
  // which a running server (whose heap stays in use) does not pay.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  benchmark::Initialize(&argc, argv);
  VectorLayer::Initialize();
  if (!World().ok) {
    std::fprintf(stderr, "no borders layer in %s/packs/world.qmp: build the target world\n", QM_WORLD_BUNDLE);
    return 1;
  }
  bench::TimeReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_DecodeBorders", BM_DecodeBorders),
                  benchmark::RegisterBenchmark("BM_BareUnpack", BM_BareUnpack),
                  benchmark::RegisterBenchmark("BM_TakeBorders", BM_TakeBorders)})
    b->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double decode = reporter.times["BM_DecodeBorders"], bare = reporter.times["BM_BareUnpack"],
               take = reporter.times["BM_TakeBorders"];
  if (decode > 0 && bare > 0)
    std::printf(
        "world borders root (%zu bytes): decoded in %.1f us, bare unpack %.1f us; ratio %.2f%s; "
        "completion's feature resolution %.1f us\n",
        World().root.size(), decode, bare, decode / bare,
        reporter.CpuRatio("BM_DecodeBorders", "BM_BareUnpack").c_str(), take);
  reporter.PrintTimeRatio("world borders root decoded / bare unpack", "BM_DecodeBorders", "BM_BareUnpack",
                          bench::AtMost(3));
  benchmark::Shutdown();
  return 0;
}
