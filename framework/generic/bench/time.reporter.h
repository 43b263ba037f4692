#pragma once
// The console report, plus each benchmark's real time per iteration (in the
// benchmark's unit) by name, so a paired benchmark can print the ratio of
// ours to the bare library after the run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct TimeReporter : benchmark::ConsoleReporter {
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
};

}  // namespace bench
