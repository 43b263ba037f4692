// Composites per second through the server (sources read from the disk
// cache, coverage clipped, strips drawn, the raw tile handed over) for 1, 2
// and 4 sources, beside AGG drawing the same quads directly into a tile, in
// one run. Each source is a vertical band of the tile, at the tile's own
// level: the compositor copies its texels where AGG filters them. One source
// is passed through unchanged, as the compositor does. Both sides run in one
// benchmark, in alternating blocks of a few composites, so the two meet the
// same load of a shared machine; the medians of each side's rate and of
// their ratio over the repetitions, with their spreads, are printed at the
// end. Needs python3-pyshp for the coverage shapefile.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/api/api.lock.h"
#include "framework/core/bench/composite.compare.h"
#include "framework/core/test/file.fixtures.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/imagery/eif.format.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/test/coverage.fixtures.h"
#include "quillmoor/localserver/test/composite.fixture.h"

namespace {

const unsigned kSize = bench::kTileSide;

// A server compositing n bands from its disk cache. Made at the first
// repetition of a source count and kept for the rest (only one server lives
// at a time): making it, a python run included, takes longer than a
// repetition.
struct Bands {
  explicit Bands(int count) : n(count) {}
  ~Bands() {
    if (s) comptest::DestroyServer(s);
  }
  const int n;
  filetest::TempDir dir;
  server::LocalServer* s = nullptr;
  base::Node node;
  uint32_t stack_id = 0;
};
std::unique_ptr<Bands>& CurrentBands() {
  static std::unique_ptr<Bands> bands;
  return bands;
}

// The server for n bands, or null (the benchmark skipped) when pyshp is missing.
Bands* BandsFor(int n, benchmark::State& state) {
  std::unique_ptr<Bands>& bands = CurrentBands();
  if (bands && bands->n == n) return bands.get();
  bands.reset();
  bands.reset(new Bands(n));
  const std::string cache = bands->dir / "cache";
  std::filesystem::create_directories(cache);
  const uint64_t id = covertest::TileAt(10, 10, 25);
  const unsigned level = base::Node::compute_depth(id);
  const AABR<double> r = covertest::RegionDegrees(id);
  const double w = r.max.x - r.min.x;
  std::vector<comptest::Map> maps;
  std::string stack;
  for (int k = 0; k < n; ++k) {
    const std::string name = "M" + std::to_string(k);
    maps.push_back(comptest::Rect(name, r.min.x + w * k / n, r.min.y - 1, r.min.x + w * (k + 1) / n, r.max.y + 1));
    stack += (k ? "," : "") + name;
    const comptest::Rgb colour{static_cast<unsigned char>(40 * k), 100, static_cast<unsigned char>(200 - 40 * k)};
    comptest::StoreTile(cache, name, base::Eif::kRaw, id, level, comptest::RawTile(colour));
  }
  if (!comptest::WriteCover(bands->dir.path(), maps)) {
    state.SkipWithError("python3-pyshp is missing");
    bands.reset();
    return nullptr;
  }
  bands->s = comptest::MakeCompositeServer(cache, bands->dir.path());
  bands->node.m_id = id;
  bands->node.m_level = static_cast<uint8_t>(level);
  bands->stack_id = bands->s->GetClientmap().GetStringStack(stack);
  return bands.get();
}

void BM_CompositorBesideBareAgg(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Bands* bands = BandsFor(n, state);
  if (!bands) return;
  // The tile handed over is copied into one buffer kept across composites,
  // as a client keeps its upload buffer: a fresh 200 KB block each time would
  // time the heap growing and shrinking instead of the compositor.
  comptest::Delivered d;
  auto composite = [&] {
    d.post = d.complete = 0;
    d.result = 0;
    bands->s->LoadImagery(&bands->node, bands->stack_id, false, mem::make<comptest::KeepingProcessor>(&d), true);
    while (d.complete == 0) {
      AutoApiLock lock;
      bands->s->Update();
    }
    return d.result == 3;
  };
  std::vector<std::vector<unsigned char> > sources(n, std::vector<unsigned char>(kSize * kSize * 3, 77));
  bench::TimePairedWithBareAgg(state, composite, sources);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::PairReporter reporter;
  benchmark::RegisterBenchmark("BM_CompositorBesideBareAgg", BM_CompositorBesideBareAgg)
      ->Arg(1)
      ->Arg(2)
      ->Arg(4)
      ->Repetitions(25)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  CurrentBands().reset();
  reporter.PrintRatios({"1", "2", "4"}, "compositor / bare AGG (one source passes through)", "compositor / bare AGG",
                       bench::NoGoal());
  benchmark::Shutdown();
  return 0;
}
