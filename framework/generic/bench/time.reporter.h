#pragma once
// The console report, plus each benchmark's real time per iteration (in the
// benchmark's unit) and its counters, keyed "<function>" or
// "<function>/<args>", so a paired benchmark can print the ratio of ours to
// the bare library after the run.
// With repetitions the median is kept: the machine may be busy with other
// work.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct TimeReporter : benchmark::ConsoleReporter {
  std::map<std::string, double> times;
  // The benchmark's counters, keyed "<key>:<counter>".
  std::map<std::string, double> counters;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!run.aggregate_name.empty() && run.aggregate_name != "median") continue;
      std::string key = run.run_name.function_name;
      if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
      times[key] = run.GetAdjustedRealTime();
      for (const auto& counter : run.counters) counters[key + ":" + counter.first] = counter.second.value;
    }
  }
};

}  // namespace bench
