// Predictors, Hermite curves and the smoothed predictors.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/generic/math/hermitespline.h"
#include "framework/generic/math/predictor.h"

namespace {

void ExpectKey(const Key& k, double t, double v, double s) {
  EXPECT_DOUBLE_EQ(k.time, t);
  EXPECT_DOUBLE_EQ(k.value, v);
  EXPECT_DOUBLE_EQ(k.slope, s);
}

TEST(Predictor, ExtrapolatesFromUpToFourSamples) {
  Predictor p;
  ExpectKey(p.predict(5), 5, 0, 0);
  p.add_sample(0, 0);
  ExpectKey(p.predict(5), 5, 0, 0);
  p.add_sample(1, 1);
  ExpectKey(p.predict(2), 2, 2, 1);
  p.add_sample(2, 4);
  ExpectKey(p.predict(3), 3, 8, 5);
  p.add_sample(2, 100);  // same time as the newest: ignored
  p.add_sample(1.5, 100);  // earlier: ignored
  ExpectKey(p.predict(3), 3, 8, 5);
}

TEST(Predictor, FourSamplesAndTheRingOfSlots) {
  // y = t^3 at unit steps: slopes 1, 7, 19, then a3 = 12, a2 = 6, j = 6:
  // 27 + 19 + 12 / 2 + 6 / 6 = 53, slope 19 + 12 + 6 / 2 = 34.
  Predictor p;
  for (int t = 0; t < 4; ++t) p.add_sample(t, t * t * t);
  ExpectKey(p.predict(4), 4, 53, 34);
  // A fifth sample overwrites the oldest; the window is now t = 1..4:
  // slopes 7, 19, 37, a3 = 18, a2 = 12, j = 6: 64 + 37 + 9 + 1.
  p.add_sample(4, 64);
  ExpectKey(p.predict(5), 5, 111, 37 + 18 + 3);
  p.add_sample(5, 125);  // and round the slots once more: t = 2..5
  ExpectKey(p.predict(6), 6, 125 + 61 + 12 + 1, 61 + 24 + 3);
}

TEST(Predictor, DividesByTheNewestStep) {
  // Uneven steps: times 0, 1, 3 and values 0, 1, 3 (a line). s12 = 1,
  // s01 = 1, a = 0: a line stays a line.
  Predictor p;
  p.add_sample(0, 0);
  p.add_sample(1, 1);
  p.add_sample(3, 3);
  ExpectKey(p.predict(4), 4, 4, 1);
  // Values 0, 1, 5: s12 = 2, s01 = 1, a = (2 - 1) / 2 = 0.5.
  Predictor q;
  q.add_sample(0, 0);
  q.add_sample(1, 1);
  q.add_sample(3, 5);
  ExpectKey(q.predict(5), 5, 5 + 2 * 2 + 0.5 * 4 / 2, 2 + 0.5 * 2);
}

TEST(PredictorRinged, DifferencesGoTheShortWay) {
  PredictorRinged p(Range<double>(0, 360));
  EXPECT_DOUBLE_EQ(p.predict(0).value, 0);
  p.add_sample(0, 350);
  EXPECT_DOUBLE_EQ(p.predict(3).value, 350);
  p.add_sample(1, 10);
  ExpectKey(p.predict(2), 2, 30, 20);
  PredictorRinged back(Range<double>(0, 360));
  back.add_sample(0, 10);
  back.add_sample(1, 355 + 360);
  ExpectKey(back.predict(3), 3, 325, -15);
}

TEST(HermiteSpline, CurveAndEnds) {
  HermiteSpline h(Key(0, 0, 1), Key(2, 2, 1));
  ExpectKey(h.GetCurrentKey(1), 1, 1, 1);
  ExpectKey(h.GetCurrentKey(5), 5, 2, 1);
  ExpectKey(h.GetCurrentKey(-1), -1, 0, 1);
  // Ends with zero slopes: the smoothstep 3s^2 - 2s^3 scaled to [0, 10] over 4 s.
  HermiteSpline s(Key(0, 0, 0), Key(4, 10, 0));
  Key k = s.GetCurrentKey(1);
  EXPECT_DOUBLE_EQ(k.value, 10 * (3 * 0.0625 - 2 * 0.015625));
  EXPECT_DOUBLE_EQ(k.slope, 10 * (6 * 0.25 - 6 * 0.0625) / 4);
}

TEST(HermiteSplineRinged, RetargetsTheShortWay) {
  HermiteSplineRinged h(Range<double>(0, 360));
  h.curve = HermiteSpline(Key(0, 350, 0), Key(1, 350, 0));
  h.SetNewTarget(0, Key(1, 10, 0));
  EXPECT_DOUBLE_EQ(h.curve.target.value, 370);
  for (double t = 0; t <= 1; t += 0.05) {
    double v = h.GetCurrentKey(t).value;
    EXPECT_TRUE(v >= 350 || v <= 10) << v;
    EXPECT_LT(v, 360);
  }
  EXPECT_DOUBLE_EQ(h.GetCurrentKey(2).value, 10);
}

TEST(HSPredictor, HoldsFirstSampleThenExtrapolatesBeyondTheHorizon) {
  HSPredictor p;
  ExpectKey(p.predict(1), 0, 0, 0);
  p.add_sample(0, 5);
  EXPECT_EQ(p.state, 1);
  EXPECT_DOUBLE_EQ(p.predict(0.5).value, 5);
  p.add_sample(1, 7);
  EXPECT_EQ(p.state, 2);
  // Within the horizon: the curve from (1, 5) toward the extrapolation at 2.
  EXPECT_DOUBLE_EQ(p.predict(2).value, 9);
  Key mid = p.predict(1.5);
  EXPECT_GT(mid.value, 5);
  EXPECT_LT(mid.value, 9);
  // Beyond it: the raw extrapolation (slope 2), and the curve collapses onto it.
  ExpectKey(p.predict(3), 3, 11, 2);
  ExpectKey(p.predict(1.5), 1.5, 11, 2);
}

TEST(HSPredictorRinged, PassesThroughZeroNotHalfWayRound) {
  HSPredictorRinged p(Range<double>(0, 360));
  p.add_sample(0, 355);
  p.add_sample(1, 5);
  for (double t = 1; t <= 2; t += 0.05) {
    double v = p.predict(t).value;
    EXPECT_TRUE(v >= 350 || v <= 20) << "t " << t << " value " << v;
  }
  EXPECT_DOUBLE_EQ(p.predict(2).value, 15);
  p.add_sample(2, 15);
  EXPECT_NEAR(p.predict(3).value, 25, 1e-9);
}

TEST(HermiteSplineOld, BasesAndRetarget) {
  typedef HermiteSplineOld<double> H;
  H h(H::Key(0, 0, 2), H::Key(2, 2, 2));  // tangents per curve unit
  EXPECT_DOUBLE_EQ(h.Interpolate(1, h.basis), 1);
  EXPECT_DOUBLE_EQ(h.Interpolate(1, h.basis_d1), 2);
  EXPECT_DOUBLE_EQ(h.Interpolate(0, h.basis), 0);
  EXPECT_DOUBLE_EQ(h.Interpolate(2, h.basis), 2);
  // Not clamped: a straight line goes on.
  EXPECT_DOUBLE_EQ(h.Interpolate(3, h.basis), 3);
  // Second derivative of the smoothstep 3s^2 - 2s^3 at s = 0 is 6.
  H s(H::Key(0, 0, 0), H::Key(1, 1, 0));
  EXPECT_DOUBLE_EQ(s.Interpolate(0, s.basis_d2), 6);
  EXPECT_EQ(s.WeightVector0(0.5, 0), Vector4<double>(0, 0, 0, 1));
  s.SetNewTarget(0.5, H::Key(2, 0, 0));
  EXPECT_DOUBLE_EQ(s.start.time, 0.5);
  EXPECT_DOUBLE_EQ(s.start.value, 0.5);
  EXPECT_DOUBLE_EQ(s.start.tangent, 1.5);
  s.SetNewTarget(3, H::Key(4, 1, 0));  // past the target: starts from it
  EXPECT_DOUBLE_EQ(s.start.value, 0);
}

}  // namespace
