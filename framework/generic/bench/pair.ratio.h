#pragma once
// The ratio of two benchmarks' times per iteration, on the wall clock and in
// CPU time of the thread that ran them. On a machine shared with other work
// the wall-clock ratio swings with the load while the CPU-time ratio of the
// same runs stays steady, so both are printed side by side. A benchmark timed
// on the wall clock on purpose (UseRealTime, UseManualTime) waits for work on
// other threads or processes: its calling thread's CPU time is not the work,
// and no CPU-time ratio is given for a pair that has one.
// Plain arithmetic, called on the benchmark's main thread after the runs.
#include <cstdio>
#include <string>

namespace bench {

// One benchmark's median time per iteration, in the benchmark's unit.
struct RunTimes {
  double wall = 0;
  double cpu = 0;           // the calling thread's CPU time (the process's with process_time)
  bool wall_timed = false;  // UseRealTime or UseManualTime
};

// From the time type in a run's name: "real_time" (UseRealTime),
// "manual_time" (UseManualTime), "process_time" (MeasureProcessCPUTime, the
// CPU time of every thread of the process) and their combinations such as
// "process_time/real_time"; empty for the calling thread's CPU time.
inline bool TimedOnTheWallClock(const std::string& time_type) {
  return time_type.find("real_time") != std::string::npos || time_type.find("manual_time") != std::string::npos;
}

struct PairRatio {
  double wall = 0;  // 0 when either side has no time
  double cpu = 0;   // 0 when either side has no CPU time or is wall-timed
  bool wall_timed = false;  // either side: the CPU time is not the work
};

inline PairRatio RatioOf(const RunTimes& numerator, const RunTimes& denominator) {
  PairRatio r;
  r.wall_timed = numerator.wall_timed || denominator.wall_timed;
  if (numerator.wall > 0 && denominator.wall > 0) r.wall = numerator.wall / denominator.wall;
  if (!r.wall_timed && numerator.cpu > 0 && denominator.cpu > 0) r.cpu = numerator.cpu / denominator.cpu;
  return r;
}

// What follows a wall-clock ratio on its line: "; CPU time 2.84", or why
// there is none. Empty when the wall-clock ratio itself is missing.
inline std::string CpuRatioText(const PairRatio& r) {
  if (r.wall <= 0) return "";
  if (r.wall_timed) return "; CPU time not shown: wall-clock timed, the work runs on other threads";
  if (r.cpu <= 0) return "; CPU time not measured";
  char text[48];
  std::snprintf(text, sizeof text, "; CPU time %.3g", r.cpu);
  return text;
}

}  // namespace bench
