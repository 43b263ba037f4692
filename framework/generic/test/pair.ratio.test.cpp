// The wall-clock and CPU-time ratios a paired benchmark prints.
#include <gtest/gtest.h>

#include <string>

#include "framework/generic/bench/pair.ratio.h"

namespace {

struct Case {
  const char* what;
  bench::RunTimes ours, other;
  double wall, cpu;
  const char* text;
};

// Runs as a loaded machine gives them: the wall clock stretched by waiting
// for a core, the CPU time not.
const Case kCases[] = {
    {"both clocks, each its own ratio", {6.47, 3.01}, {1.0, 1.0}, 6.47, 3.01, "; CPU time 3.01"},
    {"numerator and denominator in order", {2.0, 1.0}, {8.0, 4.0}, 0.25, 0.25, "; CPU time 0.25"},
    {"small ratios keep their digits", {0.5, 0.006}, {100.0, 4.8}, 0.005, 0.00125, "; CPU time 0.00125"},
    {"ours wall-timed", {5.0, 0.2, true}, {2.0, 2.0}, 2.5, 0,
     "; CPU time not shown: wall-clock timed, the work runs on other threads"},
    {"the other wall-timed", {5.0, 5.0}, {2.0, 0.1, true}, 2.5, 0,
     "; CPU time not shown: wall-clock timed, the work runs on other threads"},
    {"no CPU time on one side", {3.0, 0.0}, {1.0, 1.0}, 3.0, 0, "; CPU time not measured"},
    {"a side that did not run", {3.0, 3.0}, {0.0, 0.0}, 0, 0, ""},
};

TEST(PairRatio, WallAndCpuRatiosOfTheSameRunsAndTheirText) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const bench::PairRatio r = bench::RatioOf(c.ours, c.other);
    EXPECT_NEAR(r.wall, c.wall, 1e-12);
    EXPECT_NEAR(r.cpu, c.cpu, 1e-12);
    EXPECT_EQ(bench::CpuRatioText(r), c.text);
  }
}

// The time type as the library writes it into a run's name. Process CPU
// time counts the work on every thread, so it keeps its CPU-time ratio.
TEST(PairRatio, OnlyRealAndManualTimeAreWallClockTimed) {
  const struct {
    const char* time_type;
    bool wall;
  } kTypes[] = {{"", false},
                {"real_time", true},
                {"manual_time", true},
                {"process_time", false},
                {"process_time/real_time", true},
                {"process_time/manual_time", true}};
  for (const auto& t : kTypes) EXPECT_EQ(bench::TimedOnTheWallClock(t.time_type), t.wall) << t.time_type;
}

}  // namespace
