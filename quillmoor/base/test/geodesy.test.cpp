// Earth units, pose frames and great-circle helpers, checked against PROJ's
// geocentric conversion and against hand-checked points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "framework/generic/math/polar.h"
#include "framework/generic/test/proj.cart.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/misc/geodesy.h"

namespace {

using base::ComputeGlobalFrame;
using base::ComputeGlobalFrameInverse;
typedef Matrix44<double> M44;
typedef Vector3<double> V3;

void ExpectNear(const V3& a, const V3& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

V3 Apply(const M44& m, const V3& p, double w = 1) { return (m * Vector4<double>(p, w)).xyz(); }

TEST(EarthUnits, PolarOfEarthUnitPoints) {
  V3 sea = earth::earth_units_to_polar(V3(0, 0, 1));
  ExpectNear(sea, V3(0, 0, 0), 1e-9);
  V3 pole = earth::earth_units_to_polar(V3(0, 2, 0));
  EXPECT_DOUBLE_EQ(pole.y, 90);
  EXPECT_DOUBLE_EQ(pole.z, 6372795.0);
  V3 east = earth::earth_units_to_polar(V3(1, 0, 0));
  EXPECT_DOUBLE_EQ(east.x, 90);
}

TEST(EarthUnits, UnitNames) {
  struct Case {
    const char* name;
    unsigned code;
  } cases[] = {{"METERS", 0}, {"meter", 0}, {"ft", 8},    {"Kilometre", 6}, {"millimetre", 4}, {"mile", 5},
               {"miles", 5},  {"Miles", 5}, {"", 8},      {"Feet", 1},      {"inches", 2},     {"centimeter", 3},
               {"yards", 7},  {"mil", 8},   {nullptr, 8}};
  for (const Case& c : cases) EXPECT_EQ(base::Units::string_to_unit(c.name), c.code) << (c.name ? c.name : "null");
  EXPECT_DOUBLE_EQ(base::Units::m_unit_table[5], 1609.344);
  EXPECT_DOUBLE_EQ(base::Units::m_unit_table[7], 0.9144);
}

TEST(GlobalFrame, SurfacePoseAtLongitudeZero) {
  M44 g = ComputeGlobalFrame(0, 0, 1, 0, 0, 0);
  ExpectNear(Apply(g, V3(0, 0, 0)), V3(0, 0, 1), 1e-15);
  ExpectNear(Apply(g, V3(0, 0, -1), 0), V3(0, 1, 0), 1e-15);  // ahead is north
  ExpectNear(Apply(g, V3(1, 0, 0), 0), V3(1, 0, 0), 1e-15);   // right is east
  ExpectNear(Apply(g, V3(0, 1, 0), 0), V3(0, 0, 1), 1e-15);   // up is away from the centre
}

TEST(GlobalFrame, PositionAgreesWithProj) {
  test::ProjCart proj;
  ASSERT_TRUE(proj.ok());
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> lon(-M_PI, M_PI), lat(-M_PI / 2, M_PI / 2), d(0.5, 4), a(-M_PI, M_PI);
  for (int i = 0; i < 500; ++i) {
    double lo = lon(rng), la = lat(rng), dist = d(rng);
    V3 ours = Apply(ComputeGlobalFrame(lo, la, dist, a(rng), a(rng), a(rng)), V3(0, 0, 0));
    ExpectNear(ours, proj.ToXyz(lo, la) * dist, 1e-13);
    // The surface frame's origin and up axis.
    M44 s = ComputeGlobalFrame(lo, la);
    ExpectNear(s.get_col(3).xyz(), proj.ToXyz(lo, la), 1e-14);
    ExpectNear(s.get_col(1).xyz(), proj.ToXyz(lo, la), 1e-14);
  }
}

TEST(GlobalFrame, HandCheckedPolesAndDateLine) {
  // At the north pole, north along the surface does not exist; the local
  // axes follow longitude: at longitude 0 ahead is -z (toward longitude 180).
  M44 n = ComputeGlobalFrame(0, M_PI / 2, 1, 0, 0, 0);
  ExpectNear(Apply(n, V3(0, 0, 0)), V3(0, 1, 0), 1e-15);
  ExpectNear(Apply(n, V3(0, 0, -1), 0), V3(0, 0, -1), 1e-15);
  M44 s = ComputeGlobalFrame(0, -M_PI / 2, 2, 0, 0, 0);
  ExpectNear(Apply(s, V3(0, 0, 0)), V3(0, -2, 0), 1e-15);
  ExpectNear(Apply(s, V3(0, 0, -1), 0), V3(0, 0, 1), 1e-15);
  // On the date line east is -x and a heading of -pi/2 looks east.
  M44 d = ComputeGlobalFrame(M_PI, 0, 1, -M_PI / 2, 0, 0);
  ExpectNear(Apply(d, V3(0, 0, 0)), V3(0, 0, -1), 1e-15);
  ExpectNear(Apply(d, V3(0, 0, -1), 0), V3(-1, 0, 0), 1e-15);
  // Pitch +pi/2 looks straight up.
  M44 up = ComputeGlobalFrame(0.3, 0.2, 1, 1.0, M_PI / 2, 0);
  ExpectNear(Apply(up, V3(0, 0, -1), 0), polar_to_carthesian<double>()(0.3, 0.2, 1.0), 1e-15);
}

TEST(GlobalFrame, InverseTimesFrameIsIdentity) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-3, 3), d(0.5, 4);
  for (int i = 0; i < 200; ++i) {
    double lo = u(rng), la = u(rng) / 2, dist = d(rng), h = u(rng), p = u(rng), r = u(rng);
    M44 prod = ComputeGlobalFrameInverse(lo, la, dist, h, p, r) * ComputeGlobalFrame(lo, la, dist, h, p, r);
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) EXPECT_NEAR(prod(row, col), row == col ? 1 : 0, 1e-14);
    M44 surface = ComputeGlobalFrameInverse(lo, la, dist) * ComputeGlobalFrame(lo, la, dist, 0, 0, 0);
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) EXPECT_NEAR(surface(row, col), row == col ? 1 : 0, 1e-14);
  }
  M44 local = base::ComputeLocalFrame(1, 2, 3, 0.5, 0.25, 0.125);
  ExpectNear(local.get_col(3).xyz(), V3(1, 2, 3), 0);
}

TEST(GlobalFrame, PoseRoundTrip) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> a(-3.1, 3.1), p(-1.5, 1.5), d(0.5, 4);
  for (int i = 0; i < 300; ++i) {
    V3 lla(a(rng), p(rng), d(rng)), hpr(a(rng), p(rng), a(rng));
    V3 lla2, hpr2;
    base::ComputeFromGlobalFrame(ComputeGlobalFrame(lla, hpr), lla2, hpr2);
    ExpectNear(lla2, lla, 1e-12);
    ExpectNear(hpr2, hpr, 1e-10);
    // Fixed roll: the roll stays as passed and the heading absorbs the rest.
    V3 hpr3(0, 0, hpr.z + 0.25);
    base::ComputeFromGlobalFrameFixedRoll(ComputeGlobalFrame(lla, hpr), lla2, hpr3);
    EXPECT_DOUBLE_EQ(hpr3.z, hpr.z + 0.25);
    EXPECT_NEAR(hpr3.x, hpr.x - (hpr.z - hpr3.z), 1e-10);
  }
}

TEST(Geodesy, HeadingPitchDistance) {
  // From the surface at (0, 0) looking north, a target due north is ahead.
  V3 own = base::ComputeHeadingPitchDistance(0, 0, 1, 0.3, 0.4, 0.5, 0, 0, 1);
  EXPECT_EQ(own, V3(0, 0, 0));
  V3 north = base::ComputeHeadingPitchDistance(0, 0, 1, 0, 0, 0, 0, 0.5, 1);
  EXPECT_NEAR(north.x, 0, 1e-15);
  EXPECT_NEAR(north.y, -0.25, 1e-14);  // below the horizon by half the arc
  EXPECT_NEAR(north.z, 2 * std::sin(0.25), 1e-15);
  V3 east = base::ComputeHeadingPitchDistance(0, 0, 1, 0, 0, 0, 0.5, 0, 1);
  EXPECT_NEAR(east.x, -M_PI / 2, 1e-14);  // east is a negative heading
  V3 above = base::ComputeHeadingPitchDistance(0, 0, 1, 0, 0, 0, 0, 0, 3);
  EXPECT_EQ(above.x, 0);  // straight up has no heading
  EXPECT_DOUBLE_EQ(above.y, M_PI / 2);
  EXPECT_DOUBLE_EQ(above.z, 2);
}

TEST(Geodesy, ArcPoint) {
  Vector2<double> far = base::ComputeArcPoint(0.1, 0.2, 0.3, 0.4, 1.0);
  EXPECT_EQ(far.x, 0.3);
  EXPECT_EQ(far.y, 0.4);
  Vector2<double> start = base::ComputeArcPoint(0.1, 0.2, 0.3, 0.4, 0.0);
  EXPECT_NEAR(start.x, 0.1, 1e-15);
  EXPECT_NEAR(start.y, 0.2, 1e-15);
  // Along the equator the arc point is the longitude moved by max_angle.
  Vector2<double> eq = base::ComputeArcPoint(0, 0, 1.5, 0, 0.5);
  EXPECT_NEAR(eq.x, 0.5, 1e-15);
  EXPECT_NEAR(eq.y, 0, 1e-15);
  // Over the pole along longitude 0 / 180.
  Vector2<double> pole = base::ComputeArcPoint(0, 1.0, M_PI, 1.0, M_PI / 2 - 1.0);
  EXPECT_NEAR(pole.y, M_PI / 2, 1e-7);
}

TEST(Geodesy, ArcPointBetweenAntipodesStaysOnTheSphere) {
  // Fault mended: a x b vanishes for antipodes; the point is still max_angle
  // away from point 1 instead of not a number.
  Vector2<double> q = base::ComputeArcPoint(0, 0, M_PI, 0, 0.5);
  ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
  V3 a = polar_to_carthesian<double>()(0, 0, 1.0), b = polar_to_carthesian<double>()(q.x, q.y, 1.0);
  EXPECT_NEAR(std::acos(a.dot(b)), 0.5, 1e-12);
}

TEST(Geodesy, RotatedPoint) {
  V3 a(0.2, 0.3, 1), c(1.0, -0.5, 2);
  EXPECT_EQ(base::ComputeRotatedPoint(a, a, c), c);
  EXPECT_EQ(base::ComputeRotatedPoint(V3(0, 0, 1), V3(M_PI, 0, 1), c), c);  // opposite: unchanged
  // Along the equator the rotation about the pole adds the longitude
  // difference to any point, for small and for wide turns.
  for (double turn : {0.5, 2.0944, 2.8}) {
    SCOPED_TRACE(turn);
    V3 r = base::ComputeRotatedPoint(V3(0, 0, 1), V3(turn, 0, 3), V3(0.1, 0.7, 2));
    EXPECT_NEAR(r.x, 0.1 + turn, 1e-12);
    EXPECT_NEAR(r.y, 0.7, 1e-12);
    EXPECT_NEAR(r.z, 2, 1e-12);
  }
  // The turn carries a onto b's direction (fault mended: 120 degrees apart
  // the arcsine form turned by 60 degrees).
  V3 A(0.3, -0.4, 1), B(0.3 + 2.0944, 0.4, 1);
  V3 r = base::ComputeRotatedPoint(A, B, A);
  EXPECT_NEAR(r.x, B.x, 1e-12);
  EXPECT_NEAR(r.y, B.y, 1e-12);
}

TEST(Regions, SubRegionsAndCorners) {
  AABR<double> r(-1, -0.5, 1, 0.25);
  const AABR<double> halves[8] = {
      {-1, -0.5, 1, -0.125}, {-1, -0.125, 1, 0.25}, {-1, -0.5, 0, 0.25}, {0, -0.5, 1, 0.25},
      {-1, -0.5, 0, -0.125}, {0, -0.5, 1, -0.125},  {-1, -0.125, 0, 0.25}, {0, -0.125, 1, 0.25},
  };
  for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(base::GetSubRegion(r, i), halves[i]) << i;
  AABR<double> empty = base::GetSubRegion(r, 8);
  EXPECT_EQ(empty, AABR<double>());
  EXPECT_GT(empty.min.x, empty.max.x);
  AABR<double> u;
  for (unsigned i = 4; i < 8; ++i) {
    AABR<double> q = base::GetSubRegion(r, i);
    u.Include(q.min);
    u.Include(q.max);
  }
  EXPECT_EQ(u, r);

  test::ProjCart proj;
  ASSERT_TRUE(proj.ok());
  Vector4<V3> c = base::ComputeCornerVertices(r);
  ExpectNear(c.x, proj.ToXyz(-1, -0.5), 1e-15);
  ExpectNear(c.y, proj.ToXyz(1, -0.5), 1e-15);
  ExpectNear(c.z, proj.ToXyz(1, 0.25), 1e-15);
  ExpectNear(c.w, proj.ToXyz(-1, 0.25), 1e-15);
}

TEST(Regions, TransformElevation) {
  float grid[6] = {-1, 0, 1, 0.5f, -0.5f, 0.25f};
  base::TransformElevation(grid, Vector2<int>(3, 2), 100.0, 50.0);
  const float expected[6] = {-50, 50, 150, 100, 0, 75};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(grid[i], expected[i]);
  base::TransformElevation(grid, Vector2<int>(0, 2), 2.0, 0.0);  // nothing
  EXPECT_EQ(grid[0], -50);
}

}  // namespace
