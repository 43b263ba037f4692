// The line every side-by-side benchmark prints for each measure, and the
// median of turns it is printed from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/generic/bench/ratio.line.h"

namespace {

// Checks the text of a benchmark's ratio line and the median behind it. The ratio is ours divided
// by the other, as in 4100 / 5000 = 0.820, printed without an exponent and with three significant
// digits below 1000. A zero on either side means that side did not run, so the line says so and
// still shows the goal.
TEST(RatioLine, OneFormForEveryMeasure) {
  const struct {
    const char* what;
    double ours, other;
    bench::Goal goal;
    const char* line;
  } kCases[] = {
      {"at least", 4100, 5000, bench::AtLeast(0.8), "ratio tiles: 0.820 (goal >= 0.8)"},
      {"at most, ours over the other", 1.36, 1.0, bench::AtMost(1.1), "ratio tiles: 1.36 (goal <= 1.1)"},
      {"small ratios keep three digits", 0.00125, 1.0, bench::AtMost(0.01), "ratio tiles: 0.00125 (goal <= 0.01)"},
      {"large ones no exponent", 1234.4, 1.0, bench::AtLeast(100), "ratio tiles: 1234 (goal >= 100)"},
      {"tens", 14.23, 1.0, bench::AtMost(20), "ratio tiles: 14.2 (goal <= 20)"},
      {"no goal", 2.0, 1.0, bench::NoGoal(), "ratio tiles: 2.00 (no goal)"},
      {"our side did not run", 0, 1.0, bench::AtMost(1.2), "ratio tiles: not measured (goal <= 1.2)"},
      {"the other side did not run", 1.0, 0, bench::AtMost(1.2), "ratio tiles: not measured (goal <= 1.2)"},
  };
  for (const auto& c : kCases) EXPECT_EQ(bench::RatioLine("tiles", c.ours, c.other, c.goal), c.line) << c.what;
}

TEST(RatioLine, MedianOfTurns) {
  EXPECT_EQ(bench::MedianOf({}), 0);
  EXPECT_EQ(bench::MedianOf({0.88, 0.54, 0.69}), 0.69);
  // An even count has no middle value: sorted as 1, 2, 3, 4, the result is the mean of 2 and 3.
  EXPECT_EQ(bench::MedianOf({4, 1, 3, 2}), 2.5);
}

}  // namespace
