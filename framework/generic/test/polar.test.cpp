// Globe conversions and directions, checked against PROJ's geocentric
// conversion on a unit sphere and against hand-checked points.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "framework/generic/math/polar.h"
#include "framework/generic/test/proj.cart.h"

namespace {

// Pins down the globe convention and checks that the conversions undo each other. Longitude 0,
// latitude 0 is +z, east turns toward +x and north is +y; angles are radians. Fixed points settle
// the signs, PROJ gives an independent reference, and random round trips cover the rest. The
// heading tests first turn a position into a point on the sphere, then read directions relative to
// that point.
TEST(Polar, HandCheckedPoints) {
  struct Case {
    double lon, lat;
    Vector3<double> xyz;
  } cases[] = {
      {0, 0, {0, 0, 1}},           {M_PI / 2, 0, {1, 0, 0}}, {-M_PI / 2, 0, {-1, 0, 0}},
      {M_PI, 0, {0, 0, -1}},       {0, M_PI / 2, {0, 1, 0}}, {0, -M_PI / 2, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    Vector3<double> p = polar_to_carthesian<double>()(c.lon, c.lat, 1.0);
    EXPECT_NEAR(p.x, c.xyz.x, 1e-15);
    EXPECT_NEAR(p.y, c.xyz.y, 1e-15);
    EXPECT_NEAR(p.z, c.xyz.z, 1e-15);
  }
  Vector3<double> big = polar_to_carthesian<double>()(0, 0, 2.5);
  EXPECT_EQ(big, Vector3<double>(0, 0, 2.5));
}

TEST(Polar, DateLineAndSignedZero) {
  // This point is on the date line, where +pi and -pi name the same longitude; the result has to
  // be +pi.
  Vector3<double> back = carthesian_to_polar<double>()(Vector3<double>(0, 0, -2));
  EXPECT_DOUBLE_EQ(back.x, M_PI);  // x = 0 counts as east
  EXPECT_DOUBLE_EQ(back.y, 0);
  EXPECT_DOUBLE_EQ(back.z, 2);
  // Negative zero must give the same answer as zero, so a test of the sign bit would break this.
  EXPECT_DOUBLE_EQ(carthesian_to_polar<double>()(Vector3<double>(-0.0, 0, -1)).x, M_PI);
  EXPECT_DOUBLE_EQ(carthesian_to_polar<double>()(Vector3<double>(-1, 0, 0)).x, -M_PI / 2);
  Vector3<float> f = carthesian_to_polar<float>()(Vector3<float>(1, 0, 0));
  EXPECT_FLOAT_EQ(f.x, float(M_PI / 2));
}

TEST(Polar, AgreesWithProjBothWays) {
  test::ProjCart proj;
  ASSERT_TRUE(proj.ok());
  std::mt19937 rng(1);
  // Latitude stops at 1.5, short of the poles, where longitude is undefined.
  std::uniform_real_distribution<double> lon(-M_PI, M_PI), lat(-1.5, 1.5), r(0.5, 3);
  for (int i = 0; i < 2000; ++i) {
    double lo = lon(rng), la = lat(rng), rad = r(rng);
    Vector3<double> ours = polar_to_carthesian<double>()(lo, la, 1.0);
    Vector3<double> ref = proj.ToXyz(lo, la);
    ASSERT_NEAR(ours.x, ref.x, 1e-12);
    ASSERT_NEAR(ours.y, ref.y, 1e-12);
    ASSERT_NEAR(ours.z, ref.z, 1e-12);

    // Scaling the point by rad must leave both angles alone and come back as the third component.
    Vector3<double> polar = carthesian_to_polar<double>()(ours * rad);
    Vector2<double> ll = proj.ToLonLat(ours);
    // asin/acos lose precision near the poles and lon 0 / +-pi.
    ASSERT_NEAR(polar.x, ll.x, 1e-7) << lo << " " << la;
    ASSERT_NEAR(polar.y, ll.y, 1e-7);
    ASSERT_NEAR(polar.z, rad, 1e-12);
  }
}

TEST(Heading, CompassPointsAtLongitudeZero) {
  Vector3<double> p(0, 0, 1);
  // Headings grow counterclockwise seen from above: north 0, west +pi/2, east -pi/2, and south
  // comes out as -pi.
  EXPECT_NEAR(compute_heading(p, {0, 1, 0}), 0, 1e-15);           // north
  EXPECT_NEAR(compute_heading(p, {-1, 0, 0}), M_PI / 2, 1e-15);   // west
  EXPECT_NEAR(compute_heading(p, {1, 0, 0}), -M_PI / 2, 1e-15);   // east
  EXPECT_NEAR(compute_heading(p, {0, -1, 0}), -M_PI, 1e-15);      // south
  // The radial part of the direction and the length of p do not matter.
  EXPECT_NEAR(compute_heading({0, 0, 3}, {-1, 0, 5}), M_PI / 2, 1e-15);
}

TEST(Heading, TowardThePoleIsNorthEverywhere) {
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> lon(-M_PI, M_PI), lat(-1.4, 1.4);
  for (int i = 0; i < 500; ++i) {
    double lo = lon(rng), la = lat(rng);
    Vector3<double> p = polar_to_carthesian<double>()(lo, la, 1.0);
    // The derivatives of the place by latitude and by longitude.
    Vector3<double> north(-std::sin(la) * std::sin(lo), std::cos(la), -std::sin(la) * std::cos(lo));
    // The cos(la) factor of the true derivative is left out; it is positive in this range, so the
    // direction is the same.
    Vector3<double> east(std::cos(lo), 0, -std::sin(lo));
    EXPECT_NEAR(compute_heading(p, north), 0, 1e-7);
    EXPECT_NEAR(compute_heading(p, east), -M_PI / 2, 1e-12);
    EXPECT_NEAR(compute_heading(p, -east), M_PI / 2, 1e-12);
  }
}

TEST(Heading, PolarOrtRoundTrip) {
  std::mt19937 rng(3);
  // Heading stays inside +-pi, so it can't wrap and a plain difference will do. Tilt stays short
  // of vertical, where no heading is left to recover.
  std::uniform_real_distribution<double> lon(-M_PI, M_PI), lat(-1.4, 1.4), h(-3.1, 3.1), tilt(-1.5, 1.5);
  for (int i = 0; i < 1000; ++i) {
    Vector2<double> pos(lon(rng), lat(rng)), dir(h(rng), tilt(rng));
    Vector3<double> d = polar_ort_to_carthesian_dir(pos, dir);
    EXPECT_NEAR(d.length(), 1, 1e-12);
    Vector2<double> back = carthesian_dir_to_polar_ort(polar_to_carthesian<double>()(pos.x, pos.y, 1.0), d);
    EXPECT_NEAR(back.x, dir.x, 1e-7);
    EXPECT_NEAR(back.y, dir.y, 1e-7);
  }
  // Tilt +pi/2 is straight up.
  Vector3<double> up = polar_ort_to_carthesian_dir({0.3, 0.4}, {1.0, M_PI / 2});
  // On a unit sphere the point itself is the upward normal, so a dot product of 1 means the
  // direction is straight up.
  Vector3<double> p = polar_to_carthesian<double>()(0.3, 0.4, 1.0);
  EXPECT_NEAR(up.dot(p), 1, 1e-12);
}

TEST(Heading, ProjectedDirRoundTrip) {
  // Heading 0 is north and +pi/2 west, the same convention compute_heading
  // reads back.
  Vector3<double> n = polar_dir_to_carthesian_projected_dir({0, 0}, 0);
  EXPECT_NEAR(n.y, 1, 1e-15);
  Vector3<double> w = polar_dir_to_carthesian_projected_dir({0, 0}, M_PI / 2);
  EXPECT_NEAR(w.x, -1, 1e-15);
  std::mt19937 rng(4);
  // Heading covers the full circle here, so the comparison below has to work modulo 2 pi.
  std::uniform_real_distribution<double> lon(-M_PI, M_PI), lat(-1.55, 1.55), h(-M_PI, M_PI);
  for (int i = 0; i < 1000; ++i) {
    Vector2<double> pos(lon(rng), lat(rng));
    double heading = h(rng);
    Vector3<double> d = polar_dir_to_carthesian_projected_dir(pos, heading);
    Vector3<double> p = polar_to_carthesian<double>()(pos.x, pos.y, 1.0);
    EXPECT_NEAR(d.length(), 1, 1e-12);
    EXPECT_NEAR(d.dot(p), 0, 1e-12);  // in the tangent plane
    // +pi and -pi are the same heading.
    EXPECT_NEAR(std::remainder(compute_heading(p, d) - heading, 2 * M_PI), 0, 1e-7) << pos.x << " " << pos.y;
  }
  // Defined, and tangent, at the poles too.
  for (double la : {M_PI / 2, -M_PI / 2}) {
    // The tangent plane at a pole is horizontal, so y must be 0; the longitude still fixes what
    // the heading is measured from.
    Vector3<double> d = polar_dir_to_carthesian_projected_dir({0.7, la}, 1.1);
    EXPECT_NEAR(d.length(), 1, 1e-12);
    EXPECT_NEAR(d.y, 0, 1e-12);
  }
}

}  // namespace
