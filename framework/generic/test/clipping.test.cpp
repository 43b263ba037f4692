// Clipping against axis lines and the homogeneous clip volume, the latter
// checked against brute-force sampling of the segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "framework/generic/math/clipping.h"

namespace {

typedef Vector4<double> V4;

// How far inside the volume -w <= x, y, z <= w the point is (negative outside).
double Margin(const V4& p) {
  return std::min({p.w - std::fabs(p.x), p.w - std::fabs(p.y), p.w - std::fabs(p.z)});
}

V4 At(const V4& a, const V4& b, double t) { return a + (b - a) * t; }

// The parameter of q on the segment a-b.
double ParamOf(const V4& a, const V4& b, const V4& q) {
  V4 d = b - a;
  return (q - a).dot(d) / d.dot(d);
}

TEST(Clip, AxisLines) {
  Vector2<double> h = clip_segment2d_to_horizontal_line(1)({0, 0}, {4, 2});
  EXPECT_EQ(h, Vector2<double>(2, 1));
  Vector2<double> v = clip_segment2d_to_vertical_line(3)({0, 0}, {4, 2});
  EXPECT_EQ(v, Vector2<double>(3, 1.5));
}

TEST(HomogeneousClip, Cases) {
  V4 oa, ob;
  V4 a(-0.5, 0.2, 0.1, 1), b(0.5, -0.3, 0.4, 1);
  ASSERT_TRUE(homogeneous_clip(a, b, oa, ob));
  EXPECT_EQ(oa, a);
  EXPECT_EQ(ob, b);
  EXPECT_FALSE(homogeneous_clip(V4(2, 0, 0, 1), V4(3, 0.5, 0, 1), oa, ob));
  ASSERT_TRUE(homogeneous_clip(V4(0, 0, 0, 1), V4(4, 0, 0, 1), oa, ob));
  EXPECT_EQ(oa, V4(0, 0, 0, 1));
  EXPECT_DOUBLE_EQ(ob.x, 1);
  // w constant (dw = 0).
  ASSERT_TRUE(homogeneous_clip(V4(-3, 0, 0, 2), V4(3, 0, 0, 2), oa, ob));
  EXPECT_DOUBLE_EQ(oa.x, -2);
  EXPECT_DOUBLE_EQ(ob.x, 2);
  EXPECT_FALSE(homogeneous_clip(V4(0, 0, 0, -1), V4(0.5, 0, 0, -1), oa, ob));
}

// A coordinate that is 0 all along while w changes sign puts both of its
// crossings at the apex (w = 0); they used to cut the segment down to that
// one point, or reject it when another coordinate bounded it.
TEST(HomogeneousClip, ThroughTheApex) {
  V4 oa, ob;
  ASSERT_TRUE(homogeneous_clip(V4(0, 0, 0, -1), V4(0, 0, 0, 1), oa, ob));
  EXPECT_EQ(oa, V4(0, 0, 0, 0));
  EXPECT_EQ(ob, V4(0, 0, 0, 1));
  // x = 0.2 - 0.2 t <= w = 2 t - 1 from t = 6 / 11 on.
  ASSERT_TRUE(homogeneous_clip(V4(0.2, 0, 0, -1), V4(0, 0, 0, 1), oa, ob));
  EXPECT_NEAR(oa.w, 2.0 * 6 / 11 - 1, 1e-15);
  EXPECT_EQ(ob, V4(0, 0, 0, 1));
  // And w falling: y = 0.5 - 0.5 t <= w = 2 - 4 t until t = 3 / 7.
  ASSERT_TRUE(homogeneous_clip(V4(0, 0.5, 0, 2), V4(0, 0, 0, -2), oa, ob));
  EXPECT_EQ(oa, V4(0, 0.5, 0, 2));
  EXPECT_NEAR(ob.w, 2.0 / 7, 1e-15);
}

TEST(HomogeneousClip, AgreesWithBruteForce) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> c(-2, 2), w(-1, 2);
  const int kSamples = 400;
  const double kEps = 1e-9;
  int accepted = 0, crossing_w = 0;
  for (int i = 0; i < 4000; ++i) {
    V4 a(c(rng), c(rng), c(rng), w(rng)), b(c(rng), c(rng), c(rng), w(rng));
    if ((a.w < 0) != (b.w < 0)) ++crossing_w;
    V4 oa, ob;
    bool kept = homogeneous_clip(a, b, oa, ob);
    double t0 = 2, t1 = -1;
    if (kept) {
      ++accepted;
      t0 = ParamOf(a, b, oa);
      t1 = ParamOf(a, b, ob);
      ASSERT_LE(t0, t1 + kEps);
      ASSERT_GE(t0, -kEps);
      ASSERT_LE(t1, 1 + kEps);
      EXPECT_GE(Margin(oa), -1e-9);
      EXPECT_GE(Margin(ob), -1e-9);
    }
    for (int s = 0; s <= kSamples; ++s) {
      double t = double(s) / kSamples;
      double m = Margin(At(a, b, t));
      if (m > kEps) {
        ASSERT_TRUE(kept) << "segment " << i << " has an inside point at t " << t;
        ASSERT_GE(t, t0 - 1e-7) << i;
        ASSERT_LE(t, t1 + 1e-7) << i;
      } else if (m < -kEps && kept) {
        ASSERT_FALSE(t > t0 + 1e-7 && t < t1 - 1e-7) << "segment " << i << " keeps an outside point at t " << t;
      }
    }
  }
  // The random set exercises both outcomes and w changing sign.
  EXPECT_GT(accepted, 200);
  EXPECT_GT(crossing_w, 500);
}

}  // namespace
