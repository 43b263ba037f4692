// The polygon clipper: trivial results, shared edges, holes, the rectangle
// clip, the merge tolerance and allocation failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "framework/core/gpc/gpc.core.h"
#include "framework/core/test/gpc.test.helpers.h"
#include "framework/generic/test/thread.cpu.clock.h"

using namespace gpctest;
using core::GPC::compute_area;

namespace {

TEST(GpcClip, TrivialResultsAreEmptyWithNullArrays) {
  Poly square{Box(0, 0, 1, 1)};
  Poly empty;
  struct Case {
    gpc_op op;
    bool subject_empty;
  } cases[] = {{GPC_INT, false}, {GPC_INT, true}, {GPC_DIFF, true}};
  for (const Case& c : cases) {
    gpc_polygon result;
    gpc_polygon_clip(c.op, c.subject_empty ? &empty : &square, c.subject_empty ? &square : &empty, &result);
    EXPECT_EQ(0, result.num_contours);
    EXPECT_EQ(nullptr, result.hole);
    EXPECT_EQ(nullptr, result.contour);
  }
  Poly result;
  gpc_polygon_clip(GPC_UNION, &empty, &square, &result);
  ASSERT_EQ(1, result.p.num_contours);
  EXPECT_EQ(4, result.p.contour[0].num_vertices);
  EXPECT_DOUBLE_EQ(1.0, compute_area(result.p));
}

struct OpCase {
  const char* name;
  gpc_op op;
  int contours;
  int holes;
  double area;
};

// Clips one ring by another and checks the contour count, holes and area.
void ExpectClip(const OpCase& c, const Ring& subject, const Ring& clip) {
  SCOPED_TRACE(c.name);
  Poly a{subject}, b{clip}, r;
  gpc_polygon_clip(c.op, &a, &b, &r);
  EXPECT_EQ(c.contours, r.p.num_contours);
  int holes = 0;
  for (int i = 0; i < r.p.num_contours; ++i) holes += r.p.hole[i] != 0;
  EXPECT_EQ(c.holes, holes);
  EXPECT_NEAR(c.area, compute_area(r.p), 1e-12);
}

// Two unit squares sharing the side x = 1.
TEST(GpcClip, SquaresSharingASide) {
  const OpCase cases[] = {
      {"union", GPC_UNION, 1, 0, 2.0},
      {"intersection", GPC_INT, 0, 0, 0.0},
      {"difference", GPC_DIFF, 1, 0, 1.0},
      {"xor", GPC_XOR, 1, 0, 2.0},
  };
  for (const OpCase& c : cases) ExpectClip(c, Box(0, 0, 1, 1), Box(1, 0, 2, 1));
}

// A 4x4 square and a 2x2 square in its middle.
TEST(GpcClip, NestedSquaresMakeAHole) {
  const OpCase cases[] = {
      {"difference", GPC_DIFF, 2, 1, 12.0},
      {"xor", GPC_XOR, 2, 1, 12.0},
      {"intersection", GPC_INT, 1, 0, 4.0},
      {"union", GPC_UNION, 1, 0, 16.0},
  };
  for (const OpCase& c : cases) ExpectClip(c, Box(0, 0, 4, 4), Box(1, 1, 3, 3));
}

TEST(GpcClip, OverlapsAndCrossingsByTable) {
  // Subject, clip, and the areas of difference, intersection, xor, union.
  struct Case {
    const char* name;
    Ring a, b;
    double area[4];
  } cases[] = {
      {"offset squares", Box(0, 0, 2, 2), Box(1, 1, 3, 3), {3, 1, 6, 7}},
      {"cross", Box(0, 1, 3, 2), Box(1, 0, 2, 3), {2, 1, 4, 5}},
      {"triangle over square", {{0, 0}, {2, 2}, {4, 0}}, Box(1, -1, 3, 1), {2, 2, 4, 6}},
      {"disjoint", Box(0, 0, 1, 1), Box(5, 5, 6, 6), {1, 0, 2, 2}},
      {"bow tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, Box(0, 0, 2, 1), {1, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int op = 0; op < 4; ++op) {
      Poly a, b, r;
      Add(&a, c.a);
      Add(&b, c.b);
      gpc_polygon_clip(static_cast<gpc_op>(op), &a, &b, &r);
      EXPECT_NEAR(c.area[op], compute_area(r.p), 1e-12) << "op " << op;
    }
  }
}

TEST(GpcClip, ResultMayBeAnInput) {
  Poly a{Box(0, 0, 2, 2)}, b{Box(1, 0, 3, 2)};
  gpc_polygon_clip(GPC_UNION, &a, &b, &a);
  EXPECT_NEAR(6.0, compute_area(a.p), 1e-12);
  gpc_polygon_clip(GPC_INT, &a, &b, &b);
  EXPECT_NEAR(4.0, compute_area(b.p), 1e-12);
  // The trivial path releases an aliased input too (ASan would see a leak).
  Poly empty;
  gpc_polygon_clip(GPC_INT, &a, &empty, &a);
  EXPECT_EQ(0, a.p.num_contours);
}

TEST(GpcClip, ComputeAreaCountsHolesNegative) {
  Poly p;
  Add(&p, Box(0, 0, 4, 4));
  Add(&p, Box(1, 1, 2, 2), 1);
  Add(&p, {});
  EXPECT_DOUBLE_EQ(15.0, compute_area(p.p));
}

TEST(GpcClip, RectangleClipper) {
  AABR<double> rect;
  rect.Include(Vector2<double>(0, 0));
  rect.Include(Vector2<double>(10, 10));
  core::GPC::Clipper clipper(rect);
  const gpc_vertex* v = clipper.polygon()->contour[0].vertex;
  EXPECT_EQ(0, v[1].x);
  EXPECT_EQ(10, v[1].y);
  EXPECT_EQ(10, v[3].x);
  EXPECT_EQ(0, v[3].y);

  Poly inside{{{1, 1}, {2, 5}, {4, 1}}}, outside{Box(20, 20, 21, 21)}, across{Box(5, 5, 15, 15)};
  Poly r1, r2, r3;
  clipper.Clip(&r1, &inside);
  ASSERT_EQ(1, r1.p.num_contours);
  EXPECT_EQ(3, r1.p.contour[0].num_vertices);
  EXPECT_NEAR(compute_area(inside.p), compute_area(r1.p), 1e-12);
  clipper.Clip(&r2, &outside);
  EXPECT_EQ(0, r2.p.num_contours);
  clipper.Clip(&r3, &across);
  EXPECT_NEAR(25.0, compute_area(r3.p), 1e-12);
}

// Two squares with a vertical gap of 5e-7: one bundle under a 5 m tolerance.
TEST(GpcClip, MergeThresholdClosesNarrowGaps) {
  const double before = core::GPC::get_merge_threshold();
  EXPECT_EQ(2.220446049250313e-16, before);
  const double gap = 5e-7;
  auto unite = [&] {
    Poly a{Box(0, 0, 0.001, 0.001)}, b{Box(0.001 + gap, 0, 0.002, 0.001)}, r;
    gpc_polygon_clip(GPC_UNION, &a, &b, &r);
    return r.p.num_contours;
  };
  EXPECT_EQ(2, unite());
  core::GPC::set_merge_threshold(5);
  EXPECT_NEAR(7.85e-7, core::GPC::get_merge_threshold(), 1e-9);
  EXPECT_EQ(1, unite());
  gpc_set_epsilon(before);
  EXPECT_EQ(before, core::GPC::get_merge_threshold());
  EXPECT_EQ(2, unite());
}

TEST(GpcClip, NonFiniteContoursAreLeftOut) {
  Poly a{Box(0, 0, 1, 1), {{NAN, 0}, {1, INFINITY}, {2, 2}}}, b{Box(0, 0, 1, 1)}, r;
  gpc_polygon_clip(GPC_UNION, &a, &b, &r);
  EXPECT_NEAR(1.0, compute_area(r.p), 1e-12);
}

// A ring of n vertices crossing itself everywhere has about n * n / 4
// crossings k. Four times the vertices make sixteen times the crossings and,
// in k log k, about twenty times the work; passing over every contour made so
// far at each merge, or sorting each crossing into a list, costs n^4: 256
// times. Processor time of this thread, the best of three runs.
TEST(GpcClip, SelfCrossingRingCostFollowsItsCrossings) {
  auto seconds = [](int n) {
    Poly ring{ZigzagRing(n)}, box{Box(100, -10, 900, 1010)};
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
      const double start = ThreadCpuSeconds();
      gpc_polygon result;
      gpc_polygon_clip(GPC_INT, &ring, &box, &result);
      best = std::min(best, ThreadCpuSeconds() - start);
      EXPECT_GT(result.num_contours, 0);
      gpc_free_polygon(&result);
    }
    return best;
  };
  double small = seconds(100), large = seconds(400);
  EXPECT_LT(large, 60 * small) << "100 vertices: " << small << " s, 400 vertices: " << large << " s";
}

TEST(GpcClipDeathTest, AllocationFailureIsFatalNotSuccess) {
  // A vertex count no heap can hold: the edge table is refused first, and
  // the clipper must abort, never exit(0) as if it had succeeded.
  static gpc_vertex four[4];
  gpc_vertex_list list = {INT32_MAX / 2, four};
  int hole = 0;
  gpc_polygon huge = {1, &hole, &list};
  Poly a{Box(0, 0, 1, 1)};
  EXPECT_DEATH(
      {
        gpc_polygon r;
        gpc_polygon_clip(GPC_UNION, &huge, &a, &r);
      },
      "gpc malloc failure: edge table creation");
}

}  // namespace

// Let the sanitizer's allocator refuse the block instead of ending the test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
