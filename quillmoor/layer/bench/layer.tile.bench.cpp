// A line tile shaped like the world's borders root (10,643 vertices in 288
// rings of 177 features, 24-bit coordinates) through the decoder (unpack,
// record walk, spans, index pairs) beside a bare unpack of the same
// coordinate stream into doubles with bit::packer. Prints the ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/generic/bench/time.reporter.h"
#include "framework/generic/bit.h"
#include "quillmoor/layer/format/node.tile.encoder.h"
#include "quillmoor/layer/format/node.tile.h"

using namespace VectorLayer;

namespace {

const AABR<double> kWorld(-M_PI, -M_PI / 2, M_PI, M_PI / 2);
constexpr unsigned kRings = 288, kVertices = 10643, kFeatures = 177;

NodeTileContent BordersLike() {
  NodeTileContent c;
  c.bits = 24;
  c.layer_region = kWorld;
  c.tile_region = kWorld;
  unsigned left = kVertices;
  for (unsigned r = 0; r < kRings; ++r) {
    // 10,643 / 288 is 36, so 287 rings get 36 vertices and the last takes the remaining 311, which
    // keeps the total exact.
    unsigned n = r + 1 == kRings ? left : kVertices / kRings;
    left -= n;
    qm::vector<Vector2<double>> ring;
    double cx = -3 + 6.0 * r / kRings, cy = std::sin(r) * 1.2;
    for (unsigned i = 0; i < n; ++i) {
      // Dividing by n - 1 brings the last vertex back to the first, closing the ring.
      double a = 2 * M_PI * i / (n - 1);
      ring.push_back(Vector2<double>(cx + 0.05 * std::cos(a), cy + 0.05 * std::sin(a)));
    }
    c.geometries.push_back(ring);
    EncodedRecord rec;
    // Integer division shares the rings among ids 1 to 177: r = 0 and 1 give 1, r = 2 gives 2, r =
    // 287 gives 177. With more rings than features no id is skipped.
    uint32_t word = r * kFeatures / kRings + 1;
    std::memcpy(rec.id.bytes, &word, 4);
    rec.rank = word;
    rec.geometry = r;
    rec.has_label = true;
    rec.label = "Country " + std::to_string(word);
    c.records.push_back(rec);
  }
  return c;
}

// Encoded on the first call, which both benchmarks make before their loops, so encoding is not
// timed.
const qm::string& Tile() {
  static const qm::string tile = EncodeNodeTile(BordersLike());
  return tile;
}

void BM_DecodeNodeTile(benchmark::State& state) {
  TileSnapshot s;
  s.name = "borders";
  s.geometry_type = 1;
  s.layer_region = kWorld;
  s.tile_region = kWorld;
  const qm::string& tile = Tile();
  for (auto _ : state) {
    // A fresh result in each pass puts its allocation and release in the timing; the bare unpack
    // writes into one buffer made before its loop.
    DecodedTile out;
    FormatError error;
    if (DecodeNodeTile(s, tile.data(), tile.size(), out, error) != TileDecode::kOk) state.SkipWithError("refused");
    benchmark::DoNotOptimize(out.vertices.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareUnpack(benchmark::State& state) {
  const qm::string& tile = Tile();
  const size_t bytes = bit::required_bytes(2 * kVertices, 24);
  std::vector<double> xy(2 * kVertices);
  // Maps the largest 24-bit value, 16,777,215, to 1 and so to the region's max edge, and 0 to its
  // min edge.
  const double scale = 1.0 / double((1u << 24) - 1);
  for (auto _ : state) {
    // The coordinates are read from byte 40 of the tile; this offset and the 24 bits must follow
    // the format if it changes.
    bit::packer p(tile.data() + 40, bytes);
    for (unsigned i = 0; i < kVertices; ++i) {
      xy[2 * i] = kWorld.min.x + p.extract(24) * scale * (kWorld.max.x - kWorld.min.x);
      xy[2 * i + 1] = kWorld.min.y + p.extract(24) * scale * (kWorld.max.y - kWorld.min.y);
    }
    benchmark::DoNotOptimize(xy.data());
  }
  // One item is one tile, so the item rate reads as tiles per second.
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  // The text printed below says us, so the unit set here has to agree with it.
  for (auto* b : {benchmark::RegisterBenchmark("BM_DecodeNodeTile", BM_DecodeNodeTile),
                  benchmark::RegisterBenchmark("BM_BareUnpack", BM_BareUnpack)})
    b->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = reporter.times["BM_DecodeNodeTile"], bare = reporter.times["BM_BareUnpack"];
  if (ours > 0 && bare > 0)
    std::printf("borders-like tile (%zu bytes): decoded in %.1f us, bare unpack %.1f us; ratio %.2f%s\n", Tile().size(),
                ours, bare, ours / bare, reporter.CpuRatio("BM_DecodeNodeTile", "BM_BareUnpack").c_str());
  reporter.PrintTimeRatio("borders-like tile decoded / bare unpack", "BM_DecodeNodeTile", "BM_BareUnpack",
                          bench::NoGoal());
  benchmark::Shutdown();
  return 0;
}
