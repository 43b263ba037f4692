// Composites per second through the server (sources read from the disk
// cache, coverage clipped, strips drawn, the raw tile handed over) for 1, 2
// and 4 sources, beside AGG drawing the same quads directly into a tile, in
// one run. Each source is a vertical band of the tile. One source is passed
// through unchanged, as the compositor does. The repetitions of both run
// interleaved in a random order, so the two sides of a ratio meet the same
// loads of a shared machine; the medians, their ratio and each side's spread
// are printed at the end. Needs python3-pyshp for the coverage shapefile.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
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

void BM_Compositor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  filetest::TempDir dir;
  const std::string cache = dir / "cache";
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
  if (!comptest::WriteCover(dir.path(), maps)) {
    state.SkipWithError("python3-pyshp is missing");
    return;
  }
  server::LocalServer* s = comptest::MakeCompositeServer(cache, dir.path());
  base::Node node;
  node.m_id = id;
  node.m_level = static_cast<uint8_t>(level);
  const uint32_t stack_id = s->GetClientmap().GetStringStack(stack);
  int64_t composites = 0;
  // The tile handed over is copied into one buffer kept across composites,
  // as a client keeps its upload buffer: a fresh 200 KB block each time would
  // time the heap growing and shrinking instead of the compositor.
  comptest::Delivered d;
  for (auto _ : state) {
    d.post = d.complete = 0;
    d.result = 0;
    s->LoadImagery(&node, stack_id, false, mem::make<comptest::KeepingProcessor>(&d), true);
    while (d.complete == 0) {
      AutoApiLock lock;
      s->Update();
    }
    if (d.result != 3) {
      state.SkipWithError("a composite failed");
      break;
    }
    ++composites;
  }
  comptest::DestroyServer(s);
  state.counters["composites_per_s"] = benchmark::Counter(double(composites), benchmark::Counter::kIsRate);
}

void BM_BareAgg(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::vector<unsigned char> > sources(n, std::vector<unsigned char>(kSize * kSize * 3, 77));
  bench::TimeBareAgg(state, sources);
}

}  // namespace

int main(int argc, char** argv) {
  // A flag given on the command line comes later and wins.
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave);
  args.push_back(nullptr);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  bench::RatioReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_Compositor", BM_Compositor),
                  benchmark::RegisterBenchmark("BM_BareAgg", BM_BareAgg)}) {
    b->Arg(1)->Arg(2)->Arg(4)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios("BM_Compositor", "BM_BareAgg", {"1", "2", "4"},
                       "compositor / bare AGG (one source passes through)");
  benchmark::Shutdown();
  return 0;
}
