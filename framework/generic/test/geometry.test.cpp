// Douglas-Peucker simplification, distances and the even-odd contour test.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "framework/generic/math/douglaspeucker.h"
#include "framework/generic/math/geometry.h"

namespace {

typedef Vector2<double> P2;
typedef Vector3<float> P3;

// In the zig-zag the peaks lie 2 away from the chord (0,0)-(8,0): more than tolerance 1, so they
// split it, but less than 3, so only the ends remain. In the corner case (10,0) is about 7 from
// the chord and is kept, while (5,0.1) and (10,5) lie within 0.1 of the two new segments and go.
TEST(DouglasPeucker, Table) {
  struct Case {
    const char* name;
    std::vector<P2> points;
    double tolerance;
    std::vector<P2> expected;
  } cases[] = {
      {"two points", {{0, 0}, {5, 5}}, 1, {{0, 0}, {5, 5}}},
      {"collinear", {{0, 0}, {5, 0}, {10, 0}}, 0.1, {{0, 0}, {10, 0}}},
      {"all near the first", {{0, 0}, {0.1, 0}, {0.2, 0.1}, {0.3, 0}}, 1, {{0, 0}, {0.3, 0}}},
      {"zig-zag keeps peaks", {{0, 0}, {2, 2}, {4, 0}, {6, 2}, {8, 0}}, 1, {{0, 0}, {2, 2}, {4, 0}, {6, 2}, {8, 0}}},
      {"zig-zag flattened", {{0, 0}, {2, 2}, {4, 0}, {6, 2}, {8, 0}}, 3, {{0, 0}, {8, 0}}},
      {"one corner", {{0, 0}, {5, 0.1}, {10, 0}, {10, 5}, {10.1, 10}}, 1, {{0, 0}, {10, 0}, {10.1, 10}}},
  };
  // One simplifier serves all cases, so each run must also replace the result of the one before.
  DouglasPeucker<P2, double> dp;
  for (const Case& c : cases) {
    size_t n = dp.simplify(c.points.data(), c.points.data() + c.points.size(), c.tolerance);
    ASSERT_EQ(n, c.expected.size()) << c.name;
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(dp.result()[i], c.expected[i]) << c.name << " point " << i;
  }
}

// An empty range used to read one point before its start; one point came
// back twice.
TEST(DouglasPeucker, EmptyOneAndNull) {
  DouglasPeucker<P2, double> dp;
  P2 one[1] = {{3, 4}};
  EXPECT_EQ(dp.simplify(one, one, 1), 0u);
  // A null start counts as an empty range even though the end pointer is not null.
  EXPECT_EQ(dp.simplify(nullptr, one, 1), 0u);
  ASSERT_EQ(dp.simplify(one, one + 1, 1), 1u);
  EXPECT_EQ(dp.result()[0], one[0]);
  DouglasPeucker<P3, float> dp3;
  P3 p3[1] = {{1, 2, 3}};
  EXPECT_EQ(dp3.simplify_pointers(p3, p3, 1), 0u);
  ASSERT_EQ(dp3.simplify_pointers(p3, p3 + 1, 1), 1u);
  // Compares addresses and not values: the pointer form must refer to the caller's own element.
  EXPECT_EQ(dp3.result_pointers()[0], &p3[0]);
}

// Every dropped point lies within the tolerance of the kept segment that
// spans it, and the pointers point into the caller's array.
TEST(DouglasPeucker, PointersStayWithinTolerance) {
  std::mt19937 rng(4);
  std::normal_distribution<float> step(0, 1);
  std::vector<P3> line(500);
  // x grows by 1 at each step, so no two points coincide and d.dot(d) below cannot be 0.
  for (size_t i = 1; i < line.size(); ++i) line[i] = line[i - 1] + P3(1, step(rng), step(rng));
  DouglasPeucker<P3, float> dp;
  for (float tol : {0.5f, 2.0f, 10.0f}) {
    size_t n = dp.simplify_pointers(line.data(), line.data() + line.size(), tol);
    const auto& kept = dp.result_pointers();
    ASSERT_EQ(n, kept.size());
    ASSERT_GE(n, 2u);
    EXPECT_EQ(kept.front(), line.data());
    EXPECT_EQ(kept.back(), line.data() + line.size() - 1);
    for (size_t k = 0; k + 1 < n; ++k) {
      // Strictly rising pointers mean that the order is kept and no point comes back twice.
      ASSERT_LT(kept[k], kept[k + 1]);
      P3 a = *kept[k], d = *kept[k + 1] - a;
      for (const P3* p = kept[k] + 1; p < kept[k + 1]; ++p) {
        // Clamping t measures to the segment and not to its endless line; the factor 1.0001 below
        // leaves room for float rounding.
        float t = std::max(0.f, std::min(1.f, (*p - a).dot(d) / d.dot(d)));
        EXPECT_LE((*p - (a + d * t)).length(), tol * 1.0001f);
      }
    }
  }
}

TEST(Distances, PointsSegmentsAndRectangles) {
  EXPECT_EQ(point_to_point<double>({0, 0}, {3, 4}), 5);
  EXPECT_EQ(point_to_segment_sq<double>({0, 0}, {10, 0}, {5, 3}), 9);
  // Past either end the nearest point is the endpoint itself: (-3,4) gives 9 + 16 = 25, where the
  // distance to the endless line would give 16.
  EXPECT_EQ(point_to_segment_sq<double>({0, 0}, {10, 0}, {-3, 4}), 25);
  EXPECT_EQ(point_to_segment_sq<double>({0, 0}, {10, 0}, {13, 4}), 25);
  EXPECT_EQ(nearest_point_on_segment<double>({0, 0}, {10, 0}, {5, 3}), P2(5, 0));
  EXPECT_EQ(nearest_point_on_segment<double>({0, 0}, {10, 0}, {-5, 3}), P2(0, 0));
  EXPECT_EQ(point_to_aabr<double>(AABR<double>(0, 0, 2, 2), {1, 1}), 0);
  // A corner counts as part of the rectangle, so its distance is 0. Outside, only the axes on
  // which the point lies beyond the box add to it: (1,-3) is within the x span, which leaves 3.
  EXPECT_EQ(point_to_aabr<double>(AABR<double>(0, 0, 2, 2), {2, 0}), 0);
  EXPECT_EQ(point_to_aabr<double>(AABR<double>(0, 0, 0, 0), {3, 4}), 5);
  EXPECT_EQ(point_to_aabr<double>(AABR<double>(0, 0, 2, 2), {1, -3}), 3);
}

TEST(Contour, UnitSquare) {
  const P2 square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_TRUE(is_point_inside_contour(P2(0.5, 0.5), square, 4));
  EXPECT_FALSE(is_point_inside_contour(P2(1.5, 0.5), square, 4));
  EXPECT_FALSE(is_point_inside_contour(P2(-0.5, 0.5), square, 4));
  EXPECT_FALSE(is_point_inside_contour(P2(0.5, 1.5), square, 4));
  // A contour without vertices contains nothing.
  EXPECT_FALSE(is_point_inside_contour(P2(0.5, 0.5), square, 0));
}

// A concave "U" checked against brute-force: inside the U means inside its
// bounding square but not inside the notch.
TEST(Contour, ConcaveAgainstBruteForce) {
  // At height 2 the outline is crossed at x = 0, 1, 2 and 3. From (0.5,2) three crossings lie to
  // the right, an odd number, so it is inside; from (1.5,2) in the notch there are two, so it is
  // outside.
  const P2 u[] = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
  std::mt19937 rng(6);
  // The range reaches 0.5 beyond the shape on every side, so points outside the bounding square
  // are drawn too.
  std::uniform_real_distribution<double> c(-0.5, 3.5);
  for (int i = 0; i < 5000; ++i) {
    P2 p(c(rng), c(rng));
    bool in_square = p.x > 0 && p.x < 3 && p.y > 0 && p.y < 3;
    bool in_notch = p.x > 1 && p.x < 2 && p.y > 1;
    EXPECT_EQ(is_point_inside_contour(p, u, 8), in_square && !in_notch) << p.x << " " << p.y;
  }
}

}  // namespace
