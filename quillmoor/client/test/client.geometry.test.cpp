// The client's geometry on the phone's 320 x 460 viewport: pixels to places
// and back, the CPU pick and its asynchronous form, the camera placement
// solver and the horizon point.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/generic/math/polar.h"
#include "quillmoor/client/test/geometry.fixture.h"

namespace {

using geometrytest::ClientGeometry;
using geometrytest::kR;
constexpr double kDeg = earth::kRadiansPerDegree;

bool AllInfinite(const Vector3<double>& v) { return std::isinf(v.x) && std::isinf(v.y) && std::isinf(v.z); }

// A camera: degrees and metres.
struct Pose {
  double lon, lat, altitude, heading, pitch, roll;
};
// Oblique and straight-down views.
struct View {
  const char* name;
  Pose pose;
};
const View kViews[] = {
    {"straight down from 1000 km", {10, 20, 1e6, 0, -90, 0}},
    {"oblique from 50 km", {-120, 45, 5e4, 30, -40, 0}},
    {"rolled, near the date line", {179.9, -30, 2e5, -100, -60, 5}},
};

TEST_F(ClientGeometry, WorldToScreenUndoesScreenToWorld) {
  for (const View& v : kViews) {
    SCOPED_TRACE(v.name);
    const Pose& p = v.pose;
    Aim(p.lon, p.lat, p.altitude, p.heading, p.pitch, p.roll);
    int checked = 0;
    for (int y = 5; y < 460; y += 15) {
      for (int x = 5; x < 320; x += 15) {
        Vector2<double> place;
        if (!client->ScreenToWorld(Vector2<int>(x, y), place, 0)) continue;
        ++checked;
        Vector2<double> back(-1, -1);
        ASSERT_TRUE(client->WorldToScreen(Vector3<double>(place.x * kDeg, place.y * kDeg, 1.0), back)) << x << " " << y;
        EXPECT_NEAR(back.x, x, 1.0) << y;
        EXPECT_NEAR(back.y, y, 1.0) << x;
      }
    }
    EXPECT_GT(checked, 100);
  }
}

TEST_F(ClientGeometry, PixelsAreTakenInTheWidgetRectangle) {
  // A rectangle away from the origin: its centre shows the view axis.
  client->m_rect = AABR<int>(40, 30, 360, 490);
  Aim(10, 20, 1e6, 0, -90);
  Vector2<double> place;
  ASSERT_TRUE(client->ScreenToWorld(Vector2<int>(200, 260), place, 0));
  EXPECT_NEAR(place.x, 10, 1e-9);
  EXPECT_NEAR(place.y, 20, 1e-9);
  Vector2<double> pixel;
  ASSERT_TRUE(client->WorldToScreen(Vector3<double>(10 * kDeg, 20 * kDeg, 1.0), pixel));
  EXPECT_NEAR(pixel.x, 200, 1e-6);
  EXPECT_NEAR(pixel.y, 260, 1e-6);
  // y grows upward, as in the viewport: the north is up on the screen.
  ASSERT_TRUE(client->WorldToScreen(Vector3<double>(10 * kDeg, 21 * kDeg, 1.0), pixel));
  EXPECT_GT(pixel.y, 270);
  EXPECT_NEAR(pixel.x, 200, 1);
}

TEST_F(ClientGeometry, SkyAndPointsBehindTheCamera) {
  // Level at 100 km, looking north: the upper half of the screen is sky,
  // though the line through a sky pixel meets the globe behind the camera.
  Aim(0, 0, 1e5, 0, 0);
  Vector2<double> out(7, 7);
  EXPECT_FALSE(client->ScreenToWorld(Vector2<int>(160, 400), out, 0));
  EXPECT_EQ(out, Vector2<double>(7, 7));
  EXPECT_TRUE(client->ScreenToWorld(Vector2<int>(160, 100), out, 0));
  EXPECT_GT(out.y, 0);  // ahead, to the north
  // A place behind the camera: false, the output untouched.
  out = Vector2<double>(7, 7);
  EXPECT_FALSE(client->WorldToScreen(Vector3<double>(0, -0.1, 1.0), out));
  EXPECT_EQ(out, Vector2<double>(7, 7));
  // From far away the globe's far side is inside the frustum: only the
  // frustum is tested, so it still projects.
  Aim(0, 0, 3e7, 0, -90);
  Vector2<int> pixel(-1, -1);
  EXPECT_TRUE(client->WorldToScreen(Vector3<double>(earth::kPi, 0, 1.0), pixel));
  EXPECT_NEAR(pixel.x, 160, 1);
  EXPECT_NEAR(pixel.y, 230, 1);
}

TEST_F(ClientGeometry, PickFindsTheGroundUnderThePixel) {
  FlatWorld(500);
  for (const View& v : kViews) {
    SCOPED_TRACE(v.name);
    const Pose& p = v.pose;
    Aim(p.lon, p.lat, p.altitude, p.heading, p.pitch, p.roll);
    for (Vector2<int> px : {Vector2<int>(160, 230), Vector2<int>(20, 30), Vector2<int>(300, 200)}) {
      // The same pixel's ray cut with the sphere 500 m up.
      Vector2<double> expected;
      ASSERT_TRUE(client->ScreenToWorld(px, expected, 500));
      Vector3<double> got = client->Pick(px, PickMatrix());
      EXPECT_NEAR(got.x, expected.x, 1e-7) << px.x << " " << px.y;
      EXPECT_NEAR(got.y, expected.y, 1e-7);
      EXPECT_NEAR(got.z, 500, 1e-3);
      // The planet's pick of the render camera agrees, in radians and radii.
      Vector3<double> target;
      ASSERT_TRUE(planet->ComputeTargetPrecise(Vector2<double>(px.x, px.y), target));
      EXPECT_NEAR(target.x, expected.x * kDeg, 1e-9);
      EXPECT_NEAR(target.y, expected.y * kDeg, 1e-9);
      EXPECT_NEAR(target.z, 1 + 500 / kR, 1e-12);
    }
  }
  // A sky pixel: no ground, not the camera's place or (0, 0, 0).
  Aim(0, 0, 1e5, 0, 0);
  EXPECT_TRUE(AllInfinite(client->Pick(Vector2<int>(160, 400), PickMatrix())));
  Vector3<double> target(5, 5, 5);
  EXPECT_FALSE(planet->ComputeTargetPrecise(Vector2<double>(160, 400), target));
  EXPECT_EQ(target, Vector3<double>(5, 5, 5));
}

TEST_F(ClientGeometry, PickAtAReadBackDepth) {
  // The planet draws into the depth window 0.2 to 1.0: 0.2 is the near plane,
  // a few metres below this camera; 1.0 without a far plane is at infinity.
  Aim(10, 20, 1e6, 0, -90);
  const Vector3<double> near = client->Pick(0.2, Vector2<int>(160, 230), PickMatrix());
  EXPECT_NEAR(near.x, 10, 1e-6);
  EXPECT_NEAR(near.y, 20, 1e-6);
  EXPECT_NEAR(near.z, 1e6 - 1e-6 * kR, 0.01);
  EXPECT_TRUE(AllInfinite(client->Pick(1.0, Vector2<int>(160, 230), PickMatrix())));
}

// What the asynchronous picks delivered, in order.
struct Delivered {
  uint64_t handle;
  Vector3<double> point;
};
std::vector<Delivered> g_delivered;
void Record(handle::Handle h, const Vector3<double>& point) { g_delivered.push_back({h.u64, point}); }

TEST_F(ClientGeometry, AsyncPicksCompleteInQueueOrderWithTheirFrameCamera) {
  FlatWorld(0);
  Aim(10, 20, 1e6, 0, -20);
  const Vector3<double> ground = client->Pick(Vector2<int>(160, 100), PickMatrix());
  ASSERT_TRUE(std::isfinite(ground.x)) << ground.x << " " << ground.y << " " << ground.z;
  Vector2<double> sphere;
  ASSERT_TRUE(client->ScreenToWorld(Vector2<int>(160, 100), sphere, 0));
  EXPECT_NEAR(ground.x, sphere.x, 1e-7);
  EXPECT_NEAR(ground.y, sphere.y, 1e-7);

  // Frame N: queued in the update, issued during the render.
  client->ScreenToWorldAsync(Record, handle::Handle::FromInt(11), Vector2<int>(160, 100));
  client->ScreenToWorldAsync(Record, handle::Handle::FromInt(12), Vector2<int>(160, 455));  // sky
  client->ScreenToWorldAsync(Record, handle::Handle::FromInt(13), Vector2<int>(160, 100));
  client->CompleteAsyncPicks();
  EXPECT_TRUE(g_delivered.empty());  // not issued yet
  client->ProcessScreenToWorld(client->m_camera);
  // One queued after the render waits for the next frame's render.
  client->ScreenToWorldAsync(Record, handle::Handle::FromInt(14), Vector2<int>(160, 100));
  // The camera moves before the next update: the picks keep their frame's.
  Aim(-50, -10, 1e6, 0, -20);

  client->CompleteAsyncPicks();  // frame N + 1
  ASSERT_EQ(g_delivered.size(), 3u);
  EXPECT_EQ(g_delivered[0].handle, 11u);
  EXPECT_EQ(g_delivered[1].handle, 12u);
  EXPECT_EQ(g_delivered[2].handle, 13u);
  EXPECT_EQ(g_delivered[0].point, ground);
  EXPECT_TRUE(AllInfinite(g_delivered[1].point));
  EXPECT_EQ(g_delivered[2].point, ground);
  ASSERT_EQ(client->m_async_picks.size(), 1u);

  client->ProcessScreenToWorld(client->m_camera);
  client->CompleteAsyncPicks();
  ASSERT_EQ(g_delivered.size(), 4u);
  EXPECT_EQ(g_delivered[3].handle, 14u);
  EXPECT_NEAR(g_delivered[3].point.x, -50, 5);  // the moved camera's ground
  EXPECT_TRUE(client->m_async_picks.empty());
}

TEST_F(ClientGeometry, AnEmptyRectangleAnswersFalseNeverNaN) {
  FlatWorld(0);
  Aim(10, 20, 1e6, 0, -90);
  const AABR<int> empty[] = {AABR<int>(0, 0, 0, 0), AABR<int>(0, 0, 320, 0), AABR<int>(5, 5, 5, 460)};
  for (const AABR<int>& rect : empty) {
    client->m_rect = rect;
    Vector2<double> place(7, 7);
    EXPECT_FALSE(client->ScreenToWorld(Vector2<int>(0, 0), place, 0));
    Vector2<double> pixel(7, 7);
    EXPECT_FALSE(client->WorldToScreen(Vector3<double>(10 * kDeg, 20 * kDeg, 1.0), pixel));
    EXPECT_EQ(place, Vector2<double>(7, 7));
    EXPECT_EQ(pixel, Vector2<double>(7, 7));
    EXPECT_TRUE(AllInfinite(client->Pick(Vector2<int>(0, 0), PickMatrix())));
    EXPECT_TRUE(AllInfinite(client->Pick(0.5, Vector2<int>(0, 0), PickMatrix())));
    Vector3<double> target(7, 7, 7), pos(7, 7, 7), ori(7, 7, 7);
    EXPECT_FALSE(planet->ComputeTargetPrecise(Vector2<double>(0, 0), target));
    EXPECT_FALSE(client->ComputeIntersectionOrTangentCoord(Vector2<int>(0, 0), target));
    EXPECT_FALSE(client->ComputeNewCoords(Vector3<double>(0.1, 0.3, 1e6), Vector3<double>(0, -1, 0),
                                          Vector2<double>(0, 0), Vector2<double>(3, 3), Vector3<double>(0.1, 0.3, 0), 0,
                                          0.1, pos, ori));
    EXPECT_EQ(target, Vector3<double>(7, 7, 7));
    EXPECT_EQ(pos, Vector3<double>(7, 7, 7));
  }
}

// ---- the camera placement solver ----

// A drag: the point under `from` is grabbed, the finger is now at `to`.
struct Drag {
  const char* name;
  Pose view;
  Vector2<double> from, to;
  double width;  // heading search width, radians
};
const Drag kDrags[] = {
    {"down, small move", {10, 20, 1e6, 0, -90, 0}, {160, 230}, {180, 250}, 0.17},
    {"oblique, sideways", {-40, 35, 3e5, 25, -50, 0}, {100, 150}, {220, 160}, 0.17},
    {"oblique, no heading search", {100, -20, 8e5, -60, -35, 0}, {160, 100}, {150, 200}, 0},
    {"near the pole, rolled", {0, 84, 5e5, 170, -70, 3}, {160, 230}, {120, 260}, 0.3},
};

TEST_F(ClientGeometry, ComputeNewCoordsKeepsTheGrabbedPointUnderThePixel) {
  for (const Drag& d : kDrags) {
    SCOPED_TRACE(d.name);
    const Pose& v = d.view;
    Aim(v.lon, v.lat, v.altitude, v.heading, v.pitch, v.roll);
    Vector2<double> grab;
    ASSERT_TRUE(client->ScreenToWorld(Vector2<int>(int(d.from.x), int(d.from.y)), grab, 0));
    const Vector3<double> grabbed(grab.x * kDeg, grab.y * kDeg, 0);
    const Vector3<double> position(v.lon * kDeg, v.lat * kDeg, v.altitude);
    const Vector3<double> orientation(v.heading * kDeg, v.pitch * kDeg, v.roll * kDeg);
    Vector3<double> pos, ori;
    ASSERT_TRUE(
        client->ComputeNewCoords(position, orientation, d.from, d.to, grabbed, orientation.x, d.width, pos, ori));
    EXPECT_EQ(pos.z, v.altitude);
    EXPECT_EQ(ori.y, orientation.y);
    EXPECT_EQ(ori.z, orientation.z);
    Aim(pos.x / kDeg, pos.y / kDeg, pos.z, ori.x / kDeg, ori.y / kDeg, ori.z / kDeg);
    Vector2<double> seen;
    ASSERT_TRUE(client->WorldToScreen(Vector3<double>(grabbed.x, grabbed.y, 1.0), seen));
    EXPECT_NEAR(seen.x, d.to.x, 2.0);
    EXPECT_NEAR(seen.y, d.to.y, 2.0);
  }
}

TEST_F(ClientGeometry, ComputeNewCoordsRemembersTheLastCall) {
  Aim(-40, 35, 3e5, 25, -50);
  const Vector3<double> position(-40 * kDeg, 35 * kDeg, 3e5), orientation(25 * kDeg, -50 * kDeg, 0);
  Vector2<double> grab;
  ASSERT_TRUE(client->ScreenToWorld(Vector2<int>(100, 150), grab, 0));
  const Vector3<double> grabbed(grab.x * kDeg, grab.y * kDeg, 0);
  Vector3<double> pos1, ori1, pos2, ori2, pos3, ori3;
  client->ComputeNewCoords(position, orientation, {100, 150}, {220, 160}, grabbed, 0.3, 0.17, pos1, ori1);
  // A turned camera would change the answer, were it computed again.
  Aim(-40, 35, 3e5, 120, -50);
  client->ComputeNewCoords(position, orientation, {100, 150}, {220, 160}, grabbed, 0.3, 0.17, pos2, ori2);
  EXPECT_EQ(pos2, pos1);
  EXPECT_EQ(ori2, ori1);
  client->ComputeNewCoords(position, orientation, {100, 150}, {221, 160}, grabbed, 0.3, 0.17, pos3, ori3);
  EXPECT_NE(ori3, ori1);
}

TEST_F(ClientGeometry, ComputeNewCoordsStraightDownIsANumber) {
  Aim(10, 20, 1e6, 0, -90);
  Vector3<double> pos, ori;
  ASSERT_TRUE(client->ComputeNewCoords(Vector3<double>(10 * kDeg, 20 * kDeg, 1e6),
                                       Vector3<double>(0, -earth::kHalfPi, 0), {160, 230}, {200, 200},
                                       Vector3<double>(10 * kDeg, 20 * kDeg, 0), 0, 0.17, pos, ori));
  for (double x : {pos.x, pos.y, pos.z, ori.x, ori.y, ori.z}) EXPECT_TRUE(std::isfinite(x));
  EXPECT_EQ(ori.y, -earth::kHalfPi);
  // The hair of tilt the construction takes costs less than a pixel here.
  Aim(pos.x / kDeg, pos.y / kDeg, pos.z, ori.x / kDeg, -90, 0);
  Vector2<double> seen;
  ASSERT_TRUE(client->WorldToScreen(Vector3<double>(10 * kDeg, 20 * kDeg, 1.0), seen));
  EXPECT_NEAR(seen.x, 200, 2.0);
  EXPECT_NEAR(seen.y, 200, 2.0);
}

// ---- the ground or horizon point ----

// The central angle and the heading from a to b (longitude, latitude).
Vector2<double> AngleAndHeading(double lon0, double lat0, double lon1, double lat1) {
  Vector3<double> a = polar_to_carthesian<double>()(lon0, lat0, 1.0);
  Vector3<double> b = polar_to_carthesian<double>()(lon1, lat1, 1.0);
  return Vector2<double>(std::acos(cos_angle_between_vectors(a, b)), compute_heading(a, b - a));
}

TEST_F(ClientGeometry, IntersectionOrTangentCoord) {
  Vector3<double> out;
  // Straight down: the centre pixel shows the ground under the camera.
  Aim(10, 20, 1e6, 0, -90);
  ASSERT_TRUE(client->ComputeIntersectionOrTangentCoord(Vector2<int>(160, 230), out));
  EXPECT_NEAR(out.x, 10 * kDeg, 1e-4);
  EXPECT_NEAR(out.y, 20 * kDeg, 1e-4);
  // An off-centre pixel shows its own ground point, the one the ray meets.
  Vector2<double> expected;
  ASSERT_TRUE(client->ScreenToWorld(Vector2<int>(40, 300), expected, 0));
  ASSERT_TRUE(client->ComputeIntersectionOrTangentCoord(Vector2<int>(40, 300), out));
  EXPECT_NEAR(out.x, expected.x * kDeg, 1e-4);
  EXPECT_NEAR(out.y, expected.y * kDeg, 1e-4);

  // Level at 1000 km heading 30 degrees: sky pixels give horizon points at
  // the central angle acos(R / D).
  const double D = kR + 1e6, horizon = std::acos(kR / D);
  Aim(10, 20, 1e6, 30, 0);
  ASSERT_TRUE(client->ComputeIntersectionOrTangentCoord(Vector2<int>(160, 400), out));
  Vector2<double> ah = AngleAndHeading(10 * kDeg, 20 * kDeg, out.x, out.y);
  EXPECT_NEAR(ah.x, horizon, 1e-9);
  EXPECT_NEAR(ah.y, 30 * kDeg, 1e-6);  // straight ahead
  EXPECT_GT(out.z, 0);                 // above the horizon line
  // Left of the centre column: a horizon point left of the heading.
  ASSERT_TRUE(client->ComputeIntersectionOrTangentCoord(Vector2<int>(20, 400), out));
  ah = AngleAndHeading(10 * kDeg, 20 * kDeg, out.x, out.y);
  EXPECT_NEAR(ah.x, horizon, 1e-9);
  EXPECT_GT(ah.y, 30 * kDeg + 0.05);
}

}  // namespace
