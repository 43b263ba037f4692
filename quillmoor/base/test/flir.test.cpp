// The pan/tilt tracking filter on a ring of 4096 steps.
#include <gtest/gtest.h>

#include "quillmoor/base/tracking/flir.h"

namespace {

TEST(FLIRTest, OneSampleHoldsAndNothingBeforeIt) {
  base::FLIR f;
  f.add_state(100, 200, 0.0);  // before setup: ignored
  EXPECT_EQ(0.0, f.get_state(0.5).x);
  f.setup();
  EXPECT_EQ(0.0, f.get_state(0.0).x);
  EXPECT_EQ(0.0, f.get_state(0.0).y);
  f.add_state(100, 200, 0.0);
  for (double t : {0.01, 1.0}) {
    EXPECT_DOUBLE_EQ(100.0, f.get_state(t).x) << t;
    EXPECT_DOUBLE_EQ(200.0, f.get_state(t).y) << t;
  }
}

TEST(FLIRTest, AJumpIsFollowedHalfAStepBehindAtOnce) {
  base::FLIR f;
  f.setup();
  f.add_state(100, 200, 0.0);
  f.add_state(600, 200, 1.0);
  // The filter puts the pan at 599.5 (not a tenth of the way); the curve
  // reaches the extrapolation one window (0.05 s) ahead.
  const double slope = 499.5;
  EXPECT_NEAR(599.5 + 0.05 * slope, f.get_state(1.05).x, 1e-9);
  EXPECT_NEAR(200.0, f.get_state(1.05).y, 1e-9);
  // A sample at the same time changes nothing.
  f.add_state(3000, 3000, 1.0);
  EXPECT_NEAR(599.5 + 0.05 * slope, f.get_state(1.05).x, 1e-9);
}

TEST(FLIRTest, WrapsThroughTheRingsEndNotItsMiddle) {
  base::FLIR f;
  f.setup();
  f.add_state(4090, 10, 0.0);
  f.add_state(5, 10, 0.1);
  for (double t = 0.1; t <= 0.15 + 1e-12; t += 0.005) {
    const double pan = f.get_state(t).x;
    EXPECT_TRUE((pan >= 4080 && pan < 4096) || (pan >= 0 && pan < 20)) << t << ": " << pan;
  }
  EXPECT_NEAR(9.75, f.get_state(0.15).x, 1e-9);
}

}  // namespace
