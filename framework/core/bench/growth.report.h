#pragma once
// A console reporter that, after the runs, prints how each benchmark family's
// time grows from one size argument to the next: the time ratio beside the
// size ratio, so linear, n log n and quadratic growth are told apart in one
// run, whatever the machine's speed. The CPU time's growth follows, except
// for benchmarks timed on the wall clock.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/generic/bench/pair.ratio.h"

namespace bench {

class GrowthReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.iterations == 0 || run.error_occurred) continue;
      // "BM_Name/1000" (repetitions and aggregates are left out).
      std::string name = run.benchmark_name();
      size_t slash = name.find('/');
      if (slash == std::string::npos || run.run_type != Run::RT_Iteration) continue;
      double size = std::stod(name.substr(slash + 1));
      m_times[name.substr(0, slash)].emplace_back(size, RunTimes{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(),
                                                                 TimedOnTheWallClock(run.run_name.time_type)});
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& family : m_times) {
      const auto& t = family.second;
      for (size_t i = 1; i < t.size(); ++i) {
        const PairRatio r = RatioOf(t[i].second, t[i - 1].second);
        std::printf("%s: size %g -> %g (x%.1f): time x%.2f", family.first.c_str(), t[i - 1].first, t[i].first,
                    t[i].first / t[i - 1].first, r.wall);
        if (r.cpu > 0) std::printf(", CPU time x%.2f", r.cpu);
        std::printf("\n");
      }
    }
  }

 private:
  std::map<std::string, std::vector<std::pair<double, RunTimes>>> m_times;  // (size, times) in run order
};

}  // namespace bench
