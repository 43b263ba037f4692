// Poses of scene objects: angles and frame in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "framework/core/test/file.fixtures.h"
#include "framework/generic/math/polar.h"
#include "quillmoor/base/misc/geodesy.h"
#include "quillmoor/base/misc/orientation.h"

namespace {

typedef Vector3<double> V3;

base::Orientation At(double lon, double lat, double d, double h, double p, double r, uint8_t flags = 0) {
  base::Orientation o;
  o.m_lla = V3(lon, lat, d);
  o.m_hpr = V3(h, p, r);
  o.m_flags = flags;
  o.SetEarth();
  return o;
}

TEST(Orientation, EarthBoundRotationClampsAndWraps) {
  base::Orientation o = At(0.1, 0.2, 1.5, 6.2, 0, 0, base::Orientation::kEarthBound);
  o.Rotate(V3(0.2, 3.0, 2.0));
  EXPECT_NEAR(o.m_hpr.x, 0.11681469282041377, 1e-15);
  EXPECT_EQ(o.m_hpr.y, 1.5707945814656445);
  EXPECT_EQ(o.m_hpr.z, M_PI / 2);
  o.Rotate(V3(-0.2, -6.0, -4.0));
  EXPECT_NEAR(o.m_hpr.x, 6.2, 1e-12);
  EXPECT_EQ(o.m_hpr.y, -1.5707945814656445);
  EXPECT_EQ(o.m_hpr.z, -M_PI / 2);
  // The frame follows the angles.
  Matrix44<double> g = base::ComputeGlobalFrame(o.m_lla, o.m_hpr);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(o.m_matrix(r, c), g(r, c), 1e-15);
}

TEST(Orientation, FreeRotationTurnsInTheObjectFrame) {
  base::Orientation o = At(0.4, -0.3, 1.2, 0.5, 0, 0);
  o.Rotate(V3(0.25, 0, 0));
  EXPECT_NEAR(o.m_hpr.x, 0.75, 1e-12);
  o.Rotate(V3(0, 0.1, 0));
  EXPECT_NEAR(o.m_hpr.x, 0.75, 1e-12);
  EXPECT_NEAR(o.m_hpr.y, 0.1, 1e-12);
  EXPECT_NEAR(o.m_lla.x, 0.4, 1e-12);
  EXPECT_NEAR(o.m_lla.z, 1.2, 1e-12);
}

TEST(Orientation, SetEarthKeepsTheScale) {
  base::Orientation o = At(0.4, -0.3, 1.2, 0.5, 0.1, 0.2);
  o.Scale(V3(2, 3, 4));
  o.m_hpr.x = 1.0;
  o.SetEarth();
  Vector4<double> s = o.m_matrix.get_scale();
  EXPECT_NEAR(s.x, 2, 1e-14);
  EXPECT_NEAR(s.y, 3, 1e-14);
  EXPECT_NEAR(s.z, 4, 1e-14);
}

TEST(Orientation, TranslateMovesInTheGlobeFrame) {
  base::Orientation o = At(0, 0, 1, 0, 0, 0);
  o.Translate(V3(0, 0, -1));  // z negated: +1 along the globe's z
  EXPECT_NEAR(o.m_lla.z, 2, 1e-15);
  o.TranslateLocal(V3(0, -0.5, 0));  // down along the object's own up
  EXPECT_NEAR(o.m_lla.z, 1.5, 1e-15);
  base::Orientation c;
  c.Translate(V3(0, 0, 0));  // at the centre every angle is 0
  EXPECT_EQ(c.m_lla, V3(0, 0, 0));
  EXPECT_EQ(c.m_hpr, V3(0, 0, 0));
}

TEST(Orientation, TranslateCurveOverThePole) {
  base::Orientation o = At(0.5, 1.4, 0.001, 0.3, 0, 0);
  o.TranslateCurve(V3(0, -0.4, 0));  // negative y goes north
  EXPECT_EQ(o.m_lla.y, M_PI / 2);
  EXPECT_NEAR(o.m_lla.x, 0.5 - M_PI, 1e-15);
  EXPECT_NEAR(o.m_hpr.x, 0.3 + M_PI, 1e-15);
  base::Orientation s = At(0, 0, 1, 0, 0, 0);
  s.TranslateCurve(V3(0.2, 0.2, 0.5));
  EXPECT_NEAR(s.m_lla.x, 2 * std::asin(0.05), 1e-15);
  EXPECT_NEAR(s.m_lla.y, -2 * std::asin(0.05), 1e-15);
  EXPECT_NEAR(s.m_lla.z, 1.5, 1e-15);
}

TEST(Orientation, TranslateLocalCurveKeepsTheDistance) {
  base::Orientation o = At(0.3, 0.2, 1.0, 0.7, 0, 0);
  o.TranslateLocalCurve(V3(0, 0, -0.1));  // straight ahead
  EXPECT_NEAR(o.m_lla.z, 1.0, 1e-14);
  EXPECT_NEAR(o.m_hpr.y, 0, 1e-12);  // still level with the surface
  // Heading 0.7 (toward the north-west): the arc of length 0.1 ends where
  // the great circle from the start in that direction does.
  V3 start = polar_to_carthesian<double>()(0.3, 0.2, 1.0);
  V3 end = polar_to_carthesian<double>()(o.m_lla.x, o.m_lla.y, 1.0);
  EXPECT_NEAR(std::acos(start.dot(end)), 0.1, 1e-12);
  EXPECT_LT(o.m_lla.x, 0.3);
  EXPECT_GT(o.m_lla.y, 0.2);
  base::Orientation still = o;
  o.TranslateLocalCurve(V3(0, 0, 0));
  EXPECT_EQ(o.m_matrix, still.m_matrix);
}

TEST(Orientation, LookAt) {
  base::Orientation o = At(0, 0, 2, 0, 0, 0);
  o.LookAt(V3(0.5, 0, 2));  // a point to the east at the same distance
  EXPECT_NEAR(o.m_hpr.x, -M_PI / 2, 1e-12);
  EXPECT_NEAR(o.m_hpr.y, -0.25, 1e-12);
  // Fault mended: a target on the radial line (the centre) has no cross
  // product; the object still looks at it, with a finite frame.
  base::Orientation down = At(0.2, 0.1, 2, 0.3, 0, 0);
  down.LookAt(V3(0, 0, 0));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(down.m_matrix(r, c)));
  EXPECT_NEAR(down.m_hpr.y, -M_PI / 2, 1e-7);
  // Looking at itself changes nothing.
  base::Orientation self = At(0.2, 0.1, 2, 0.3, 0, 0);
  self.LookAt(V3(0.2, 0.1, 2));
  EXPECT_EQ(self.m_matrix, At(0.2, 0.1, 2, 0.3, 0, 0).m_matrix);
  EXPECT_EQ(self.m_hpr, V3(0.3, 0, 0));
}

TEST(Orientation, FixedRollKeepsTheRoll) {
  base::Orientation o = At(0.3, 0.2, 1.1, 0.4, 0.2, 0.3, base::Orientation::kFixedRoll);
  o.Rotate(V3(0.1, 0.05, 0.2));
  EXPECT_DOUBLE_EQ(o.m_hpr.z, 0.3);
}

TEST(Orientation, Dump) {
  filetest::CaptureLog();
  base::Orientation o = At(M_PI / 2, -M_PI / 4, 1.5, M_PI, 0, -M_PI / 2);
  o.Dump(false);
  o.Dump(true);
  ASSERT_GE(filetest::Logged().size(), 2u);
  const std::string pose = "LLA: [90.0000, -45.0000, 3186397.5000m], HPR: [180.0000, 0.0000, -90.0000]\n";
  EXPECT_EQ(filetest::Logged()[0].msg, pose);
  const std::string& full = filetest::Logged()[1].msg;
  EXPECT_EQ(full.compare(0, pose.size(), pose), 0);
  EXPECT_NE(full.find("\n[", pose.size() - 1), std::string::npos);
  EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 5);
}

}  // namespace
