// Triangle strips from the clipper, and strips joined for one draw call.
#include <gtest/gtest.h>

#include "framework/core/gpc/gpc.core.h"
#include "framework/core/test/gpc.test.helpers.h"

using namespace gpctest;

namespace {

TEST(GpcTristrip, UnitSquareIsOneStripInStripOrder) {
  Poly square{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
  gpc_tristrip t;
  gpc_polygon_to_tristrip(&square, &t);
  ASSERT_EQ(1, t.num_strips);
  ASSERT_EQ(4, t.strip[0].num_vertices);
  // The strip goes bottom pair, then top pair: its triangles are vertices 0, 1, 2 and 1, 2, 3,
  // which share the diagonal from (1, 0) to (0, 1).
  const double expected[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i][0], t.strip[0].vertex[i].x);
    EXPECT_EQ(expected[i][1], t.strip[0].vertex[i].y);
  }
  gpc_free_tristrip(&t);
  EXPECT_EQ(0, t.num_strips);
  EXPECT_EQ(nullptr, t.strip);
}

TEST(GpcTristrip, IntersectionWithEmptyClipIsEmpty) {
  Poly square{Box(0, 0, 1, 1)}, empty;
  // t starts uninitialised, so the zero count and null pointer checked below must come from the
  // clip itself.
  gpc_tristrip t;
  gpc_tristrip_clip(GPC_INT, &square, &empty, &t);
  EXPECT_EQ(0, t.num_strips);
  EXPECT_EQ(nullptr, t.strip);
}

// A triangle (3 vertices) beside a square (4): two separate strips.
TEST(GpcTristrip, CreateTristripJoinsWithRepeatedVertices) {
  Poly p{{{0, 0}, {1, 2}, {2, 0}}, Box(5, 0, 6, 1)};
  gpc_tristrip t;
  gpc_polygon_to_tristrip(&p, &t);
  ASSERT_EQ(2, t.num_strips);
  const int first = t.strip[0].num_vertices, second = t.strip[1].num_vertices;
  EXPECT_EQ(7, first + second);
  gpc_free_tristrip(&t);

  // The seven strip vertices and three joining ones make 10 points. Setting more, or starting with
  // a point already in the list, adds one further point, giving 11.
  struct Case {
    bool more;
    bool prefilled;
    size_t added;
  } cases[] = {{false, false, 10}, {true, false, 11}, {false, true, 11}};
  for (const Case& c : cases) {
    std::vector<Vector2<double>> points;
    if (c.prefilled) points.emplace_back(-1, -1);
    const size_t before = points.size();
    AABR<double> b = core::GPC::create_tristrip(p.p, points, c.more);
    EXPECT_EQ(c.added, points.size() - before);
    EXPECT_FALSE(b == AABR<double>());  // not the empty rectangle
    // Even with the prefilled point at (-1, -1), min.x is 0: the box covers the polygon just
    // added, not what the list held before.
    EXPECT_EQ(0, b.min.x);
    EXPECT_EQ(6, b.max.x);
    EXPECT_EQ(2, b.max.y);
    if (c.prefilled) {  // the first vertex of the first strip is repeated too
      // Index 0 is the prefilled point, so 1 and 2 are the first vertex and its repeat, which only
      // form triangles without area.
      EXPECT_EQ(points[1].x, points[2].x);
      EXPECT_EQ(points[1].y, points[2].y);
    }
  }
  std::vector<Vector2<double>> none;
  Poly empty;
  EXPECT_TRUE(core::GPC::create_tristrip<Vector2<double>>(empty.p, none, false) == AABR<double>());
  EXPECT_TRUE(none.empty());
}

}  // namespace
