// Ring arithmetic, the averager and the ring filter.
#include <gtest/gtest.h>

#include "framework/generic/math/filter.h"
#include "framework/generic/math/range.h"

namespace {

TEST(Ring, WrapsIntoMinMax) {
  ring<double> deg(0, 360);
  EXPECT_EQ(deg(370), 10);
  EXPECT_EQ(deg(-10), 350);
  EXPECT_EQ(deg(360), 0);
  EXPECT_EQ(deg(-720), 0);
  EXPECT_EQ(deg(-1e-20), 0);  // stays below max
  EXPECT_EQ(ring<double>(-180, 180)(190), -170);
  EXPECT_EQ(ring<int>(0, 4)(-1), 3);
  EXPECT_EQ(ring<int>(0, 4)(9), 1);
  EXPECT_EQ(ring<int>(-2, 3)(-3), 2);
}

// x - min on unsigned values used to wrap through 2^32, which gives the
// right answer only when the span divides 2^32.
TEST(Ring, UnsignedBelowMin) {
  EXPECT_EQ(ring<unsigned>(5, 12)(3), 10u);
  EXPECT_EQ(ring<unsigned>(0, 10)(4294967295u), 5u);
  EXPECT_EQ(ring<unsigned>(10, 20)(25), 15u);
}

TEST(Ring, RangeRingDeltaIsTheShortestWay) {
  Range<double> r(0, 4096);
  EXPECT_EQ(r.ring_delta(4000), -96);
  EXPECT_EQ(r.ring_delta(-4000), 96);
  EXPECT_EQ(r.ring_delta(2048), -2048);
  EXPECT_EQ(r.ring_delta(-2048), -2048);
  EXPECT_EQ(r.ring(4100), 4);
  EXPECT_EQ(Range<double>(-180, 180).ring_delta(350), -10);
}

TEST(Averager, MeanOverTheWindow) {
  Averager<double> a(4, 2.0);
  EXPECT_EQ(a.average(), 2.0);
  a.insert(6);
  EXPECT_EQ(a.average(), 3.0);
  for (double v : {1.0, 2.0, 3.0, 4.0, 5.0}) a.insert(v);  // the window wraps
  EXPECT_EQ(a.average(), 3.5);
}

// An empty window used to divide by zero on insert.
TEST(Averager, EmptyWindowIgnoresInserts) {
  Averager<double> a(0, 7.0);
  a.insert(3);
  EXPECT_EQ(a.average(), 0.0);
}

TEST(FilterRinged, DampsStepsAndJumpsOverTheThreshold) {
  FilterRinged f(Range<double>(0, 4096), 0.9, 1.0);
  EXPECT_EQ(f.sample(100), 100);
  EXPECT_NEAR(f.sample(100.5), 100.05, 1e-9);
  EXPECT_EQ(f.sample(200), 199.5);
  EXPECT_EQ(f.sample(100), 100.5);  // a jump down lands half a threshold above
}

TEST(FilterRinged, TakesTheShortWayRound) {
  FilterRinged f(Range<double>(0, 4096), 0.9, 1.0);
  EXPECT_DOUBLE_EQ(f.sample(4095.8 + 4096), 4095.8);  // the first sample is wrapped too
  EXPECT_NEAR(f.sample(0.3), 4095.85, 1e-9);
}

}  // namespace
