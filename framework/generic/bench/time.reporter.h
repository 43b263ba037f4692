#pragma once
// The console report, plus each benchmark's real time per iteration (in the
// benchmark's unit) and its counters, keyed "<function>" or
// "<function>/<args>", so a paired benchmark can print the ratio of ours to
// the bare library after the run.
// With repetitions the median is kept: the machine may be busy with other
// work. The same runs' CPU time is kept beside it: CpuRatio gives the text a
// paired benchmark prints after its wall-clock ratio.
// Called on the benchmark's main thread only.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "framework/generic/bench/pair.ratio.h"
#include "framework/generic/bench/ratio.line.h"

namespace bench {

struct TimeReporter : benchmark::ConsoleReporter {
  std::map<std::string, double> times;
  std::map<std::string, RunTimes> runs;  // the same keys, with CPU time
  // The benchmark's counters, keyed "<key>:<counter>".
  std::map<std::string, double> counters;
  void ReportRuns(const std::vector<Run>& reported) override {
    ConsoleReporter::ReportRuns(reported);
    for (const Run& run : reported) {
      if (!run.aggregate_name.empty() && run.aggregate_name != "median") continue;
      std::string key = run.run_name.function_name;
      if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
      times[key] = run.GetAdjustedRealTime();
      RunTimes& t = runs[key];
      t.wall = run.GetAdjustedRealTime();
      t.cpu = run.GetAdjustedCPUTime();
      t.wall_timed = TimedOnTheWallClock(run.run_name.time_type);
      for (const auto& counter : run.counters) counters[key + ":" + counter.first] = counter.second.value;
    }
  }
  // "; CPU time 2.84" for the pair whose wall-clock ratio is
  // times[numerator] / times[denominator]; empty if either did not run.
  std::string CpuRatio(const std::string& numerator, const std::string& denominator) const {
    auto a = runs.find(numerator), b = runs.find(denominator);
    if (a == runs.end() || b == runs.end()) return "";
    return CpuRatioText(RatioOf(a->second, b->second));
  }
  // The ratio line of times[ours] / times[other] (time per iteration, the
  // medians): how many times the other's time ours takes.
  void PrintTimeRatio(const std::string& name, const std::string& ours, const std::string& other, Goal goal) const {
    PrintRatio(name, Time(ours), Time(other), goal);
  }
  // The ratio line of the speeds, times[other] / times[ours]: how many
  // times the other's rate ours reaches.
  void PrintSpeedRatio(const std::string& name, const std::string& ours, const std::string& other, Goal goal) const {
    PrintRatio(name, Time(other), Time(ours), goal);
  }
  double Time(const std::string& key) const {
    auto it = times.find(key);
    return it == times.end() ? 0 : it->second;
  }
};

// Printed after the runs of benchmarks that draw: the software rasteriser
// of the GL driver draws on threads of its own unless LP_NUM_THREADS=0, so
// the CPU-time ratio there compares the work on the calling thread only.
inline void PrintCpuNoteForDrawing() {
  std::printf("CPU time: the calling thread's only; the GL driver's drawing threads are not in it\n");
}

// Printed after the runs of benchmarks timed on the wall clock because
// their work runs on other threads or processes (servers, HTTP transfers):
// their calling thread's CPU time is not the work, so no CPU-time ratio.
inline void PrintWallClockOnlyNote() {
  std::printf("wall clock only: the work runs on other threads, the calling thread's CPU time is not the work\n");
}

}  // namespace bench
