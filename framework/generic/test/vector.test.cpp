// Vectors, functors, rectangles, boxes and the linear Range operations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "framework/generic/math/aabr.h"
#include "framework/generic/math/functors.h"
#include "framework/generic/math/range.h"
#include "framework/generic/math/vector.h"

namespace {

// Pins down the conventions callers of the math types rely on: handedness, rounding, argument
// order on ties and NaN, and what empty or inverted bounds look like. The tests are independent of
// one another and share just the two constants here. Results that floating point represents
// exactly are compared for equality, while those that go through roots or trigonometry get a
// tolerance.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Vector, CrossProductIsRightHanded) {
  Vector3<double> x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  EXPECT_EQ(x ^ y, z);
  EXPECT_EQ(y ^ z, x);
  EXPECT_EQ(z ^ x, y);
  // The inputs carry nonzero w values, 7 and 9, so a w leaking into the product would show.
  Vector4<double> c = Vector4<double>(1, 0, 0, 7) ^ Vector4<double>(0, 1, 0, 9);
  EXPECT_EQ(c, Vector4<double>(0, 0, 1, 0));  // w of a cross product is 0
}

TEST(Vector, IntegerDivisionTruncatesTowardZero) {
  // Rounding down would give -4 for -7 / 2.
  EXPECT_EQ(Vector2<int>(7, -7) / 2, Vector2<int>(3, -3));
}

TEST(Vector, Vector4LengthIsTheXyzPart) {
  Vector4<double> v(3, 0, 4, 10);
  // The return value is the length before scaling: sqrt(9 + 0 + 16) = 5, with w's 10 left out. The
  // components are then multiplied by 1 / 5.
  EXPECT_DOUBLE_EQ(v.setlength(1), 5);
  EXPECT_DOUBLE_EQ(v.x, 0.6);
  EXPECT_DOUBLE_EQ(v.z, 0.8);
  EXPECT_DOUBLE_EQ(v.w, 2);  // w scaled too
  Vector4<double> h(2, 4, 6, 2);
  // Divides by w, here 2, which leaves w at 1.
  h.hdiv();
  EXPECT_EQ(h, Vector4<double>(1, 2, 3, 1));
}

TEST(Vector, TwoByTwoMatrixHelpers) {
  Vector4<float> a(1, 2, 3, 4), b(5, 6, 7, 8), p;
  // The four components are a matrix in row order, x y over z w: the first result is 1 * 5 + 2 * 7
  // = 19. Swapping the factors would give 23 there.
  p.mul_2x2_matrices(a, b);
  EXPECT_EQ(p, Vector4<float>(19, 22, 43, 50));
  Vector4<float> v(0, 0, 9, 9);
  v.mul_2x2_matrix_by_vector(a, Vector4<float>(1, 1, 0, 0));
  EXPECT_EQ(v, Vector4<float>(3, 7, 9, 9));  // z, w unchanged
}

TEST(Vector, MinimumAndMaximumOnTiesAndNaN) {
  // minimum answers the second argument, maximum the first.
  EXPECT_TRUE(std::isnan(minimum()(1.0, kNaN)));
  EXPECT_EQ(minimum()(kNaN, 1.0), 1.0);
  EXPECT_EQ(maximum()(1.0, kNaN), 1.0);
  EXPECT_TRUE(std::isnan(maximum()(kNaN, 1.0)));
  // The two zeros compare equal, so only the sign bit tells which argument came back.
  EXPECT_TRUE(std::signbit(minimum()(0.0, -0.0)));
  EXPECT_FALSE(std::signbit(maximum()(0.0, -0.0)));
  EXPECT_EQ(minimum()(3.f, 1.f, 4.f, 2.f), 1.f);
  EXPECT_EQ(maximum()(3.f, 1.f, 4.f, 2.f), 4.f);
  EXPECT_EQ((Vector3<double>::apply<minimum>({1, 5, 3}, {2, 4, 3})), Vector3<double>(1, 4, 3));
}

TEST(Vector, AngleConversions) {
  EXPECT_DOUBLE_EQ(degrees_to_radians<double>()(180.0), M_PI);
  EXPECT_DOUBLE_EQ(radians_to_degrees<double>()(M_PI / 2), 90.0);
  Vector2<double> r = degrees_to_radians<Vector2<double>>()(Vector2<double>(90, -45));
  EXPECT_DOUBLE_EQ(r.x, M_PI / 2);
  EXPECT_DOUBLE_EQ(r.y, -M_PI / 4);
  // Integers truncate toward zero.
  EXPECT_EQ(degrees_to_radians<int>()(180), 3);
  EXPECT_EQ(degrees_to_radians<int>()(-180), -3);
  // 57 degrees is about 0.995 radians, just short of 1, so rounding to nearest would fail here.
  EXPECT_EQ(degrees_to_radians<int>()(57), 0);
}

TEST(Vector, Lerp) {
  // Each component is a + t * (b - a): 0 + 0.25 * 4 = 1 and 4 + 0.25 * 4 = 5.
  EXPECT_EQ(lerp<double>(0.25)(Vector2<double>(0, 4), Vector2<double>(4, 8)), Vector2<double>(1, 5));
  EXPECT_EQ(lerp<float>(0.5f)(Vector4<float>(0, 0, 0, 0), Vector4<float>(2, 4, 6, 8)), Vector4<float>(1, 2, 3, 4));
}

TEST(Vector, ArbitraryNormalIsUnitAndPerpendicular) {
  // The fixed seed repeats the same vectors on every run, so a failure can be reproduced.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  // Vectors along the axes, in both directions, are where a normal built from a fixed helper axis
  // would collapse to zero. The last one is not of unit length.
  std::vector<Vector3<double>> cases = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {-3, 0, 0}};
  for (int i = 0; i < 1000; ++i) cases.emplace_back(u(rng), u(rng), u(rng));
  for (const auto& v : cases) {
    Vector3<double> n = Vector3<double>::arbitrary_normal(v);
    EXPECT_NEAR(n.length(), 1.0, 1e-12) << v.x << " " << v.y << " " << v.z;
    // Normalizing v first keeps the tolerance independent of its length.
    EXPECT_NEAR(n.dot(v.normalized()), 0.0, 1e-12);
  }
}

TEST(Vector, RotateIsCounterClockwiseSeenFromTheAxisTip) {
  Vector3<double> r = Vector3<double>::rotate({1, 0, 0}, {0, 0, 1}, M_PI / 2);
  EXPECT_NEAR(r.x, 0, 1e-15);
  EXPECT_NEAR(r.y, 1, 1e-15);
  EXPECT_NEAR(r.z, 0, 1e-15);
  // The component along the axis is kept, the length too.
  Vector3<double> v(1, 2, 3), k = Vector3<double>(1, 1, 0).normalized();
  Vector3<double> w = Vector3<double>::rotate(v, k, 0.7);
  EXPECT_NEAR(w.dot(k), v.dot(k), 1e-12);
  EXPECT_NEAR(w.length(), v.length(), 1e-12);
}

TEST(Aabr, DefaultIsEmptyAndFirstIncludeMakesThePoint) {
  AABR<double> r;
  EXPECT_EQ(r.min, Vector2<double>(kInf, kInf));
  // The bounds start inverted at infinity, so the first point included replaces both of them.
  EXPECT_EQ(r.max, Vector2<double>(-kInf, -kInf));
  r.Include({2, -3});
  EXPECT_EQ(r.min, Vector2<double>(2, -3));
  EXPECT_EQ(r.max, Vector2<double>(2, -3));
  r.Include({-1, 5});
  EXPECT_EQ(r, AABR<double>(-1, -3, 2, 5));
  AABR<int> ri;
  // An int has no infinity, and numeric_limits reports 0 for it, so the default integer box is the
  // origin rather than an inverted one.
  EXPECT_EQ(ri, AABR<int>(0, 0, 0, 0));
  // The exact centre is (2.5, 1.5); integer division drops the halves.
  EXPECT_EQ(AABR<int>(0, 0, 5, 3).Center(), Vector2<int>(2, 1));
}

TEST(Aabr, DisjointIntersectionIsInverted) {
  AABR<double> i = AABR<double>::intersect(AABR<double>(0, 0, 1, 1), AABR<double>(2, 0, 3, 1));
  // The result takes the larger min and the smaller max, here 2 and 1 in x. A caller recognizes an
  // empty overlap by min exceeding max.
  EXPECT_GT(i.min.x, i.max.x);
  AABR<double> o = AABR<double>::intersect(AABR<double>(0, 0, 2, 2), AABR<double>(1, -1, 3, 1));
  EXPECT_EQ(o, AABR<double>(1, 0, 2, 1));
}

TEST(Aabr, NormalizeAndInterpolateAreInverse) {
  AABR<double> r(-2, 10, 6, 14);
  Vector2<double> p(0, 13);
  Vector2<double> n = r.normalize(p);
  // (0 + 2) / 8 = 0.25 across and (13 - 10) / 4 = 0.75 up.
  EXPECT_EQ(n, Vector2<double>(0.25, 0.75));
  EXPECT_EQ(r.interpolate(n), p);
  // The same position on a scale from -1 to 1: 2 * 0.25 - 1 = -0.5.
  EXPECT_EQ(r.normalize2(p), Vector2<double>(-0.5, 0.5));
  EXPECT_EQ(r.normalize2(r), AABR<double>(-1, -1, 1, 1));
  EXPECT_EQ(AABR<double>::construct_center_size({1, 1}, {4, 2}), AABR<double>(-1, 0, 3, 2));
}

TEST(Aabr, CreateByAnchor) {
  struct Case {
    // Says which part of the box lies on the given point (1, 1). Anchors 0 to 7 go round the
    // border, corners on even numbers and edge midpoints on odd ones, starting at the min corner.
    // The other values listed, 9 and -1, centre the box on the point.
    int anchor;
    AABR<float> expected;
  } cases[] = {
      {0, AABR<float>(1, 1, 3, 3)},   {1, AABR<float>(1, -1, 3, 1)}, {2, AABR<float>(1, -3, 3, -1)},
      {3, AABR<float>(-1, -3, 1, -1)}, {4, AABR<float>(-3, -3, -1, -1)}, {5, AABR<float>(-3, -1, -1, 1)},
      {6, AABR<float>(-3, 1, -1, 3)}, {7, AABR<float>(-1, 1, 1, 3)},  {9, AABR<float>(-1, -1, 1, 1)},
      {-1, AABR<float>(-1, -1, 1, 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AABR<float>::create(c.anchor, {1, 1}, {2, 2}), c.expected) << "anchor " << c.anchor;
  }
}

TEST(Aabb, IncludeCenterAndCompare) {
  AABB<double> b;
  EXPECT_EQ(b.min.x, kInf);
  b.Include({1, 2, 3});
  b.Include({3, 0, 5});
  // The bounds are now (1, 0, 3) and (3, 2, 5), each axis having grown on its own.
  EXPECT_EQ(b.Center(), Vector3<double>(2, 1, 4));
  AABB<double> c = b;
  EXPECT_FALSE(b != c);
  c.max.z = 5.5;
  EXPECT_TRUE(b != c);
}

TEST(Range, NormalizeClampTestsMaxFirst) {
  Range<double> r(0, 10);
  EXPECT_EQ(r.normalize_clamp(10), 1);
  EXPECT_EQ(r.normalize_clamp(-1), 0);
  EXPECT_EQ(r.normalize_clamp(2.5), 0.25);
  Range<double> e(3, 3);
  // In a range of zero width the max test catches the value 3 before any division by max - min,
  // and gives 1 rather than 0.
  EXPECT_EQ(e.normalize_clamp(3), 1);
  EXPECT_EQ(e.normalize_clamp(2), 0);
  EXPECT_EQ(Range<float>(0, 4).normalize_clamp(1), 0.25f);
}

TEST(Range, ScaleAndBiasMapOntoMinusOneOne) {
  Range<double> r(2, 6);
  double scale, bias;
  // The width of 4 maps onto 2, so scale is 0.5, and bias is -1 - 2 * 0.5 = -2.
  r.compute_scale_and_bias(scale, bias);
  EXPECT_DOUBLE_EQ(2 * scale + bias, -1);
  EXPECT_DOUBLE_EQ(6 * scale + bias, 1);
  // Goes the other way, from -1..1 back into the range: -1 lands on min and 0 on the midpoint, 4.
  Range<double> sub = r.interpolate2(Range<double>(-1, 0));
  EXPECT_DOUBLE_EQ(sub.min, 2);
  EXPECT_DOUBLE_EQ(sub.max, 4);
}

}  // namespace
