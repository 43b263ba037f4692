// The view camera: frame, culling, projection and its inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "framework/generic/math/polar.h"
#include "quillmoor/base/misc/camera.h"

namespace {

typedef Vector3<double> V3;
typedef Vector4<double> V4;
const double kInf = std::numeric_limits<double>::infinity();

// On the equator at longitude 0, twice the radius out, looking north.
base::Camera Level(double far = kInf) {
  base::Camera c;
  c.Setup(0, 0, 2, 0, 0, 0, 60, 1, 0, 0, 0.1, far);
  return c;
}

TEST(Camera, SetupOfALevelView) {
  base::Camera c = Level();
  EXPECT_EQ(c.m_position, V4(0, 0, 2, 1));
  EXPECT_NEAR(c.m_direction.x, 0, 1e-15);
  EXPECT_NEAR(c.m_direction.y, 1, 1e-15);
  EXPECT_NEAR(c.m_direction.z, 0, 1e-15);
  EXPECT_EQ(c.m_up.xyz(), V3(0, 0, 1));
  EXPECT_EQ(c.m_plane_in_use[base::Camera::kFar], 0);
  EXPECT_EQ(c.m_plane_in_use[base::Camera::kNear], 1);
  EXPECT_EQ(c.m_near_multiplier, 1.0);
  // The view undoes the frame.
  Matrix44<double> id = c.m_view * c.m_frame;
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(id(r, k), r == k ? 1 : 0, 1e-15);
  EXPECT_EQ(c.m_view_rotation.get_col(3), V4(0, 0, 0, 1));
  // Fault mended: without a far plane that plane is an explicit
  // always-inside plane, never 0/0.
  EXPECT_EQ(c.m_planes[base::Camera::kFar].n, V3(0, 0, 0));
  EXPECT_EQ(c.m_planes[base::Camera::kFar].d, 1);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(c.m_planes[i].n.length(), 1, 1e-15);
}

TEST(Camera, LookingDownSeesTheCentre) {
  base::Camera c;
  c.Setup(33, -12, 3, 40, -90, 0, 45, 1.5, 0, 0, 0.01, kInf);
  V3 s = c.Project(V4(0, 0, 0, 1));
  EXPECT_NEAR(s.x, 0, 1e-12);
  EXPECT_NEAR(s.y, 0, 1e-12);
  V3 d = c.m_direction.xyz();
  V3 to_centre = -(c.m_position.xyz() / c.m_distance);
  EXPECT_NEAR(d.dot(to_centre), 1, 1e-12);
}

TEST(Camera, PointCulling) {
  base::Camera c = Level();
  struct Case {
    V3 p;
    bool visible;
  } cases[] = {
      {{0, -1, 2}, false},     // behind
      {{0, 1, 2}, true},       // ahead
      {{0, 1e6, 2}, true},     // far ahead: no far plane
      {{0, 0.05, 2}, false},   // before the near plane
      {{2, 1, 2}, false},      // beyond the right edge (60 degrees, aspect 1)
      {{0.5, 1, 2}, true},     // inside the right edge
      {{0, 1, 2.7}, false},    // above the top edge
  };
  for (const Case& k : cases) EXPECT_EQ(c.IsVisible(V4(k.p, 1)), k.visible) << k.p.x << " " << k.p.y << " " << k.p.z;
  base::Camera f = Level(100);
  EXPECT_TRUE(f.IsVisible(V4(0, 99, 2, 1)));
  EXPECT_FALSE(f.IsVisible(V4(0, 101, 2, 1)));
}

TEST(Camera, SphereCutting) {
  base::Camera c = Level();
  c.m_cut_flags = 0x80;  // bit 7 is nobody's business here
  EXPECT_TRUE(c.CutSphere(V4(0, 10, 2, 1), 0.5));
  EXPECT_EQ(c.m_cut_flags, 0x80 | 0x40);
  EXPECT_FALSE(c.CutSphere(V4(0, -10, 2, 1), 0.5));
  EXPECT_EQ(c.m_cut_flags, 0x80);
  // A big sphere around the eye is cut by the near plane at about a
  // right angle and by the four side planes; never by the missing far plane.
  EXPECT_TRUE(c.CutSphere(V4(0, 0, 2, 1), 5));
  EXPECT_EQ(c.m_cut_flags & 0x3F, 0x1F);
  EXPECT_NEAR(c.m_cut_angles[base::Camera::kNear], std::acos(0.1 / 5), 1e-12);
  // Straddling only the right plane.
  EXPECT_TRUE(c.CutSphere(V4(std::tan(M_PI / 6) * 10, 10, 2, 1), 0.5));
  EXPECT_EQ(c.m_cut_flags & 0x3F, 1 << base::Camera::kRight);
  EXPECT_NEAR(c.m_cut_angles[base::Camera::kRight], M_PI / 2, 1e-12);
}

TEST(Camera, BoxCulling) {
  base::Camera c = Level();
  Matrix44<double> id;
  AABB<double> around(V3(-1, -1, 1), V3(1, 1, 3));
  EXPECT_TRUE(c.IsVisible(around, id));
  EXPECT_FALSE(c.IsVisible(AABB<double>(V3(-1, -3, 1), V3(1, -2, 3)), id));  // behind
  // A thin box turned 45 degrees about the view axis, lying across the
  // corner where the right and top planes meet: it straddles each plane
  // alone, yet no part of it lies inside both.
  double c10 = std::tan(M_PI / 6) * 10;
  AABB<double> slab(V3(-3, -0.01, -0.01), V3(3, 0.01, 0.01));
  Matrix44<double> turn = Matrix44<double>::create_from_euler(M_PI / 4, 0, 0);
  Matrix44<double> outside = Matrix44<double>::create_translate(V3(c10 + 0.5, 10, 2 + c10 + 0.5)) * turn;
  EXPECT_FALSE(c.IsVisible(slab, outside));
  Matrix44<double> inside = Matrix44<double>::create_translate(V3(c10 - 0.5, 10, 2 + c10 - 0.5)) * turn;
  EXPECT_TRUE(c.IsVisible(slab, inside));
  // A model matrix carries a unit box far ahead.
  Matrix44<double> ahead = Matrix44<double>::create_translate(V3(0, 20, 2));
  EXPECT_TRUE(c.IsVisible(AABB<double>(V3(-1, -1, -1), V3(1, 1, 1)), ahead));
  Matrix44<double> aside = Matrix44<double>::create_translate(V3(0, -20, 2));
  EXPECT_FALSE(c.IsVisible(AABB<double>(V3(-1, -1, -1), V3(1, 1, 1)), aside));
}

TEST(Camera, ProjectThenUnprojectIsIdentity) {
  for (double far : {kInf, 50.0}) {
    base::Camera c;
    c.Setup(-170, 80, 1.3, 25, -30, 5, 50, 1.6, 0.1, -0.05, 0.001, far);
    for (int i = -4; i <= 4; ++i)
      for (int j = -4; j <= 4; ++j)
        for (double z : {-0.9, 0.0, 0.9}) {
          V3 s(i / 4.5, j / 4.5, z);
          V3 w = c.ScreenToWorld(s);
          V3 back = c.Project(V4(w, 1));
          EXPECT_NEAR(back.x, s.x, 1e-9);
          EXPECT_NEAR(back.y, s.y, 1e-9);
          EXPECT_NEAR(back.z, s.z, 1e-9);
          V3 again = c.ScreenToWorld(back);
          EXPECT_NEAR((again - w).length() / (1 + w.length()), 0, 1e-9);
        }
  }
}

TEST(Camera, NearMultiplier) {
  base::Camera c = Level();
  V4 p(0, 1, 2, 1);
  c.ChangeNearMultiplier(2);
  EXPECT_EQ(c.m_projection(2, 3), -2 * 0.1 * 2);
  EXPECT_NEAR(c.Project(p).z, 1 - 2 * 0.2 / 1, 1e-12);
  // With a far plane the far distance stays where it was (fault mended:
  // the infinite form moved it).
  base::Camera f = Level(10);
  f.ChangeNearMultiplier(3);
  EXPECT_NEAR(f.Project(V4(0, 10, 2, 1)).z, 1, 1e-12);
  EXPECT_NEAR(f.Project(V4(0, 0.3, 2, 1)).z, -1, 1e-12);
}

TEST(Camera, StatusText) {
  base::Camera c;
  c.Setup(0, -10.5, 1.5, 12, -3, 0, 45, 1, 0, 0, 0.01, kInf);
  std::string s = c;
  EXPECT_EQ(s,
            "FOV: 45.00\nLatitude:  S10.5000\nLongitude: W0.0000\nAltitude: 3186397.50\n"
            "Heading: 12.00\nPitch: -3.00\nRoll: 0.00\n");
  c.Setup(7.25, 10.5, 1, 0, 0, 0, 45, 1, 0, 0, 0.01, kInf);
  s = c;
  EXPECT_NE(s.find("Latitude:  N10.5000\nLongitude: E7.2500\n"), std::string::npos);
}

}  // namespace
