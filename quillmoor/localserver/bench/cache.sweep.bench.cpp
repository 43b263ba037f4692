// The start-up walk of a cache of 100,000 tile files: the walk that only
// looks for stale temporary files, beside the walk that also checks every
// tile against the index (all listed: the usual start) and the one that
// takes every tile into an empty index (the start after a crash that lost
// the index). Each runs a few times; the medians and their ratios are
// printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "framework/core/file/atomic.file.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/generic/bench/time.reporter.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/localserver/cache/cache.h"

namespace {

const unsigned kTiles = 100000;
const unsigned kLevel = 9;  // 4^9 nodes: room for them all
filetest::TempDir* g_dir = nullptr;

std::string Folder() { return g_dir->path() + "/cache"; }

void MakeCache() {
  if (g_dir) return;
  g_dir = new filetest::TempDir;
  global::g_resourcemgr.AddGlobal("local_cache_tile_limit", "1000000");
  server::CacheLoader::m_cache_path = Folder() + "/";
  const std::string bytes("\x01\x00\x02\x00\x00\x00tile payload", 18);
  for (unsigned i = 0; i < kTiles; ++i) {
    const uint64_t uid = base::g_offset_table[kLevel] + i;
    const std::string path = Folder() + "/" + base::Node::compute_path("mapA", 2, uid, kLevel) + ".eif";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    filetest::WriteFile(path, bytes);
  }
}

void BM_TemporariesOnly(benchmark::State& state) {
  MakeCache();
  for (auto _ : state) benchmark::DoNotOptimize(core::RemoveStaleTemporaries(Folder(), 600));
}

void BM_SweepAllListed(benchmark::State& state) {
  MakeCache();
  server::CacheLoader::m_tracker.Clear();
  server::CacheSweep first = server::CacheLoader::m_tracker.Sweep(600);
  if (first.adopted != kTiles) state.SkipWithError("not every tile adopted");
  for (auto _ : state) benchmark::DoNotOptimize(server::CacheLoader::m_tracker.Sweep(600));
}

void BM_SweepAdoptingAll(benchmark::State& state) {
  MakeCache();
  for (auto _ : state) {
    state.PauseTiming();
    server::CacheLoader::m_tracker.Clear();
    state.ResumeTiming();
    server::CacheSweep s = server::CacheLoader::m_tracker.Sweep(600);
    if (s.adopted != kTiles) state.SkipWithError("not every tile adopted");
  }
}

BENCHMARK(BM_TemporariesOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_SweepAllListed)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_SweepAdoptingAll)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;  // the medians, printed side by side
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::map<std::string, double>& seconds = reporter.times;
  const double base = seconds["BM_TemporariesOnly"];
  std::printf("\n%u tile files, median ms: temporaries only %.1f, all listed %.1f (%.2fx), adopting all %.1f (%.2fx)\n",
              kTiles, base, seconds["BM_SweepAllListed"], base > 0 ? seconds["BM_SweepAllListed"] / base : 0.0,
              seconds["BM_SweepAdoptingAll"], base > 0 ? seconds["BM_SweepAdoptingAll"] / base : 0.0);
  const double listed = bench::RatioOf(reporter.runs["BM_SweepAllListed"], reporter.runs["BM_TemporariesOnly"]).cpu;
  const double adopting = bench::RatioOf(reporter.runs["BM_SweepAdoptingAll"], reporter.runs["BM_TemporariesOnly"]).cpu;
  if (listed > 0 && adopting > 0)
    std::printf("the same in CPU time: all listed %.2fx, adopting all %.2fx\n", listed, adopting);
  reporter.PrintTimeRatio("sweep, all listed / temporaries only", "BM_SweepAllListed", "BM_TemporariesOnly",
                          bench::NoGoal());
  reporter.PrintTimeRatio("sweep, adopting all / temporaries only", "BM_SweepAdoptingAll", "BM_TemporariesOnly",
                          bench::NoGoal());
  benchmark::Shutdown();
  delete g_dir;
  return 0;
}
