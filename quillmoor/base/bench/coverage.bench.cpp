// Minimal stacks over a fixed walk of tiles, side by side in one run: answered
// from a warm coverage cache file, and computed from the footprint shapefile
// with no cache usable. Each iteration loads the coverage map afresh and
// walks every tile once. Prints tiles per second and the ratio.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/generic/bench/time.reporter.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/test/coverage.fixtures.h"

namespace {

std::vector<uint64_t> Walk() {
  std::vector<uint64_t> tiles;
  for (double lat = 0.5; lat < 40; lat += 2.5) {
    for (double lon = 0.5; lon < 40; lon += 2.5) tiles.push_back(covertest::TileAt(lon, lat, 0.7));
  }
  return tiles;
}

void RunWalk(benchmark::State& state, const std::string& shapes) {
  const std::vector<uint64_t> tiles = Walk();
  for (auto _ : state) {
    base::ImageMap map;
    map.Load(shapes);
    map.SetActiveStack(0, map.GetStack(map.GetStringStack("fine,coarse,holey,world")));
    const base::StackInfo info = map.GetCurrentStack(0, 0);
    for (uint64_t id : tiles) benchmark::DoNotOptimize(map.GetMinimalStack(info, id, 0, nullptr, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * tiles.size());
}

filetest::TempDir g_warm, g_cold;

void BM_WarmCache(benchmark::State& state) { RunWalk(state, g_warm / "cover"); }
void BM_NoCache(benchmark::State& state) { RunWalk(state, g_cold / "cover"); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!covertest::MakeFixtures(g_warm.path()) || !covertest::MakeFixtures(g_cold.path())) return 1;
  {
    // Fills the warm cache with every node of the walk.
    base::ImageMap map;
    map.Load(g_warm / "cover");
    for (uint64_t id : Walk()) map.GetNode(id);
  }
  // Every cache name taken by a folder: nothing can be cached.
  for (unsigned n = 0; n < 32; ++n) {
    const std::string name = n ? "cover." + std::to_string(n) + ".cache" : "cover.cache";
    mkdir((g_cold / name).c_str(), 0700);
  }
  bench::TimeReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_WarmCache", BM_WarmCache),
                  benchmark::RegisterBenchmark("BM_NoCache", BM_NoCache)}) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double warm = reporter.times["BM_WarmCache"], cold = reporter.times["BM_NoCache"];
  const double tiles = static_cast<double>(Walk().size());
  if (warm > 0 && cold > 0) {
    std::printf("minimal stacks: %.0f/s from a warm cache, %.0f/s computed; ratio %.2f%s\n", tiles * 1e3 / warm,
                tiles * 1e3 / cold, cold / warm, reporter.CpuRatio("BM_NoCache", "BM_WarmCache").c_str());
  }
  reporter.PrintSpeedRatio("minimal stacks, warm cache / computed", "BM_WarmCache", "BM_NoCache", bench::NoGoal());
  benchmark::Shutdown();
  return 0;
}
