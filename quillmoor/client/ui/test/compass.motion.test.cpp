// The overlay's camera motion through the scene graph's real camera: wheel
// zoom, heading turn, fly-in, momentum, pitch slider, the scene camera
// operations it uses, and the free functions against PROJ's geod.
#include <cstdio>
#include <sstream>
#include <string>

#include "framework/core/api/context.h"
#include "framework/generic/math/polar.h"
#include "quillmoor/client/ui/test/compass.fixture.h"

namespace uitest {
namespace {

using CompassMotion = CompassFixture;

TEST_F(CompassMotion, WheelTargets) {
  struct Case {
    double altitude, steps, target;
  } cases[] = {
      {1000, 1, 800},         {1000, -1, 1250},  {1000, 2, 640},
      {35000000, -1, 36000000},  // cut to the highest altitude
      {16, 5, 15},               // raised to the ground plus the clearance
      {0, -1, 15},               // at sea level: up to the clearance
  };
  for (const Case& c : cases) {
    CompassController fresh;
    Place(0.1, 0.2, c.altitude);
    fresh.ProcessMouseWheel(kUnset, kUnset, c.steps);
    EXPECT_NEAR(fresh.m_zoom_target, c.target, 1e-6) << c.altitude << " by " << c.steps;
  }
  // Out, then in: the second turn starts again from where the camera is.
  Place(0.1, 0.2, 1000);
  compass.ProcessMouseWheel(kUnset, kUnset, -1);
  EXPECT_NEAR(compass.m_zoom_target, 1250, 1e-6);
  compass.ProcessMouseWheel(kUnset, kUnset, 1);
  EXPECT_NEAR(compass.m_zoom_target, 800, 1e-6);
}

TEST_F(CompassMotion, ZoomEndsAtItsTargetAndStaysFiniteAtSeaLevel) {
  struct Case {
    double altitude, steps;
  } cases[] = {{1000, 1}, {1000, -3}, {0, -1}, {-50, -1}};
  for (const Case& c : cases) {
    CompassController fresh;
    fresh.m_fly_from.x = kUnset;
    fresh.m_rect = compass.m_rect;
    Place(0.1, 0.2, c.altitude);
    fresh.ProcessMouseWheel(kUnset, kUnset, c.steps);
    const double target = fresh.m_zoom_target;
    double last = c.altitude;
    int frames = 0;
    for (; frames < 500 && fresh.m_zoom_target != kUnset; ++frames) {
      core::Clock::Advance(33000);
      fresh.Update(false, Vector2<int>(-1, -1));
      const double a = Position().z;
      ASSERT_TRUE(std::isfinite(a));
      // Monotonic toward the target.
      EXPECT_LE(std::fabs(a - target), std::fabs(last - target) + 1e-9) << c.altitude << " frame " << frames;
      last = a;
    }
    EXPECT_LT(frames, 500) << c.altitude;
    EXPECT_NEAR(Position().z, target, 1e-7) << c.altitude;
  }
}

TEST_F(CompassMotion, HeadingTurnsAtItsRateTheShortWayAndEndsExactly) {
  Ready();
  Place(0.1, 0.2, 5000, 1.0);
  compass.HandleEvent("onkeypress", 0, 0, 39);
  double previous = 1.0;
  int frames = 0;
  while (compass.m_heading_anim_target != kUnset || compass.m_heading_target != kUnset) {
    Frame();
    const double h = Orientation().x;
    if (h != 0.0) {
      EXPECT_NEAR(previous - h, 1.33 * compass.m_last_dt, 1e-6) << "frame " << frames;
    }
    previous = h;
    ASSERT_LT(++frames, 200);
  }
  EXPECT_NEAR(Orientation().x, 0.0, 1e-12);
  EXPECT_EQ(compass.m_desired_heading, 0.0);

  // From -3.0 to 3.0 through pi, not through 0.
  Place(0.1, 0.2, 5000, -3.0);
  compass.m_heading_target = 3.0;
  for (frames = 0; compass.m_heading_target != kUnset || compass.m_heading_anim_target != kUnset; ++frames) {
    Frame();
    const double h = Orientation().x;
    EXPECT_TRUE(h >= 3.0 - 1e-12 && h <= 2 * kPi - 3.0) << h;
    ASSERT_LT(frames, 200);
  }
  EXPECT_NEAR(Orientation().x, 3.0, 1e-12);
}

TEST_F(CompassMotion, HeadingTurnCancelledByAnOutsideTurn) {
  Ready();
  Place(0.1, 0.2, 5000, 1.0);
  compass.m_heading_target = -1.0;
  Frame();
  Frame();
  Vector3<double> o = Orientation();
  o.x += 0.01;
  scene.OrientCurrentCamera(o);
  Frame();
  EXPECT_EQ(compass.m_heading_anim_target, kUnset);
  // Left alone; read back through the camera methods' degrees.
  EXPECT_NEAR(Orientation().x, o.x, 1e-15);
}

TEST_F(CompassMotion, FlyInFromAboveTheEquatorToItsTarget) {
  compass.HandleEvent("size", 320, 480, 0);
  Place(0.5, 0.5, 1000);
  Frame();
  Vector3<double> p = Position();
  EXPECT_NEAR(p.x, 0, 1e-15);
  EXPECT_NEAR(p.y, 0, 1e-15);
  EXPECT_NEAR(p.z, 20000000.0, 1e-7);
  double previous = p.z;
  int frames = 0;
  while (compass.m_fly_from.x != kUnset) {
    Frame();
    p = Position();
    EXPECT_LT(p.z, previous) << "frame " << frames;
    previous = p.z;
    ASSERT_LT(++frames, 20000);
  }
  EXPECT_NEAR(p.x, -1.8373953700370305, 1e-12);
  EXPECT_NEAR(p.y, 0.6982189672603316, 1e-12);
  EXPECT_NEAR(p.z, 10000000.0, 1e-8);

  // Moved by somebody else by more than 0.001: it ends there.
  CompassController again;
  again.m_rect = compass.m_rect;
  core::Clock::Advance(33000);
  again.Update(false, Vector2<int>(-1, -1));
  core::Clock::Advance(33000);
  again.Update(false, Vector2<int>(-1, -1));
  Place(0.3, 0.3, 15000000.0);
  core::Clock::Advance(33000);
  again.Update(false, Vector2<int>(-1, -1));
  EXPECT_EQ(again.m_fly_from.x, kUnset);
  EXPECT_NEAR(Position().x, 0.3, 1e-15);
}

// A flick keeps the globe turning frame after frame (the round trip of the
// altitude through earth radii never counts as an outside move), the gain
// falls toward 1, and the next outside move stops it.
TEST_F(CompassMotion, MomentumRunsUntilSomethingElseMovesTheCamera) {
  Ready();
  Place(0.0, 0.3, 3000);
  compass.m_momentum = Vector3<double>(0, 0.5, 0);  // about the pole axis
  compass.m_momentum_gain = 5.0;
  compass.m_momentum_active = true;
  double lon = Position().x, gain = 5.0;
  for (int i = 0; i < 30; ++i) {
    Frame();
    const double now = Position().x;
    EXPECT_GT(std::fabs(now - lon), 1e-6) << "frame " << i;
    EXPECT_LT(compass.m_momentum_gain, gain);
    EXPECT_GT(compass.m_momentum_gain, 1.0);
    lon = now;
    gain = compass.m_momentum_gain;
  }
  EXPECT_TRUE(compass.m_momentum_active);
  Place(0.2, 0.1, 4000);
  Frame();
  EXPECT_FALSE(compass.m_momentum_active);
  EXPECT_NEAR(Position().x, 0.2, 1e-15);

  // Near the ground a step keeps the clearance, and the altitude it sets
  // does not stop the next frames: 20 m comes back from earth radii about
  // 5e-10 m off, more than the 1e-10 the momentum tolerates.
  compass.m_clearance = 20.0;
  Place(0.0, 0.3, 5);
  compass.m_momentum_last.x = kUnset;
  compass.m_momentum_active = true;
  for (int i = 0; i < 10; ++i) {
    Frame();
    EXPECT_NEAR(Position().z, 20.0, 1e-6);
    EXPECT_TRUE(compass.m_momentum_active) << "frame " << i;
  }
}

TEST_F(CompassMotion, PitchSliderTiltsAtItsRateAndStopsShortOfStraightUp) {
  Ready();
  Frame();
  struct Case {
    bool knob;  // drag the knob to the end, else hold the end button
    double rate;
  } cases[] = {{false, 0.7}, {true, 1.0}};
  for (const Case& c : cases) {
    Place(0.1, 0.2, 5000, 0, -1.0);
    if (c.knob) {
      compass.HandleEvent("mousedown", 12, 227, 0);
      compass.m_pitch_slider.m_pressed = Slider::kKnob;
    } else {
      compass.HandleEvent("mousedown", 12, 450, 0);
    }
    ASSERT_NE(compass.m_pitch_slider.m_pressed, Slider::kNone);
    // The knob follows Update's pointer: far beyond the end.
    const Vector2<int> pointer(12, c.knob ? 2000 : 450);
    Frame(33, true, pointer);
    for (int i = 0; i < 8; ++i) {
      const double before = Orientation().y;
      Frame(33, true, pointer);
      EXPECT_NEAR((Orientation().y - before) / compass.m_last_dt, c.rate, 0.02 * c.rate) << c.knob;
    }
    for (int i = 0; i < 200; ++i) Frame(33, true, pointer);
    EXPECT_NEAR(Orientation().y, 1.5550884, 1e-6);
    compass.HandleEvent("mouseup", 12, 450, 0);
  }
}

TEST_F(CompassMotion, SceneCameraOperationsRefuseWhatIsNotANumber) {
  Place(0.1, 0.2, 1000, 0.3, -0.4);
  const Vector3<double> p = Position(), o = Orientation();
  compass.SetWorldPosition(Vector3<double>(NAN, 0, 0), false);
  compass.SetWorldPosition(Vector3<double>(0, 0, INFINITY), false);
  compass.SetWorldOrientation(Vector3<double>(0, NAN, 0), false);
  EXPECT_FALSE(scene.RotateCurrentCamera(Vector3<double>(0, 0, NAN)));
  EXPECT_EQ(Position(), p);
  EXPECT_EQ(Orientation(), o);
  // Degrees in, radians and metres kept.
  compass.SetWorldPosition(Vector3<double>(90, -45, 2000), true);
  EXPECT_NEAR(Position().x, kPi / 2, 1e-15);
  EXPECT_NEAR(Position().y, -kPi / 4, 1e-15);
  EXPECT_NEAR(Position().z, 2000, 1e-8);
  // Constrained: roll 0; rotated by heading and pitch.
  scene.OrientCurrentCamera(Vector3<double>(0.1, -0.5, 0.2));
  EXPECT_TRUE(scene.ConstrainCurrentCamera(true));
  EXPECT_EQ(Orientation().z, 0.0);
  EXPECT_TRUE(scene.RotateCurrentCamera(Vector3<double>(0.2, 0.1, 0)));
  EXPECT_NEAR(Orientation().x, 0.3, 1e-12);
  EXPECT_NEAR(Orientation().y, -0.4, 1e-12);
  double fov = 0, aspect = 0;
  EXPECT_TRUE(scene.ReadCurrentLens(fov, aspect));
  EXPECT_EQ(fov, 53.0);
  // Without a current camera: nothing made, nothing read.
  scene.UseCamera(-1);
  Vector3<double> a, b;
  EXPECT_FALSE(scene.ReadCurrentPose(a, b));
  EXPECT_FALSE(scene.PlaceCurrentCamera(Vector3<double>(0, 0, 2)));
  EXPECT_FALSE(scene.ConstrainCurrentCamera(true));
  EXPECT_FALSE(scene.ReadCurrentLens(fov, aspect));
  EXPECT_EQ(scene.m_cameras.size(), 1u);
}

// The overlay reaches the camera only through the scene graph's scriptable
// classes, found by name: each access sends "getCurrentCamera" to its
// "qmScenegraph", then the method to the "qmCamera" it returns, and a
// refusal is that method's own.
TEST_F(CompassMotion, TheCameraIsReachedThroughTheScriptableClasses) {
  Place(0.1, 0.2, 1000, 0.3, -0.4);
  unsigned before = systemSendCount;
  const Vector3<double> p = Position();
  EXPECT_EQ(systemSendCount - before, 2u);
  EXPECT_NEAR(p.z, 1000, 1e-8);
  before = systemSendCount;
  compass.SetWorldOrientation(Vector3<double>(0.5, -0.2, 0), false);
  EXPECT_EQ(systemSendCount - before, 2u);
  EXPECT_NEAR(Orientation().x, 0.5, 1e-15);
  ASSERT_NE(compass.m_context, nullptr);
  compass.SetWorldPosition(Vector3<double>(0, NAN, 0), false);
  EXPECT_EQ(compass.m_context->errorMessage(), "NAN value passed for latitude!\n");
  EXPECT_EQ(Position(), p);
  // No current camera: the graph's answer, and nothing sent to a camera.
  scene.UseCamera(-1);
  before = systemSendCount;
  Vector3<double> none(kUnset, 0, 0);
  EXPECT_FALSE(compass.GetWorldPosition(none, false));
  EXPECT_EQ(systemSendCount - before, 1u);
  EXPECT_EQ(none.x, kUnset);
}

// ---- free functions ----

// geod's answer to a forward problem on the sphere of the overlay's radius:
// latitude, longitude (degrees) and the back azimuth at the end.
bool Geod(double lat, double lon, double azimuth, double distance, double& lat2, double& lon2, double& back) {
  char command[256];
  std::snprintf(command, sizeof command,
                "echo '%.12f %.12f %.12f %.6f' | geod +ellps=sphere +R=6372795 -f '%%.12f' 2>&1", lat, lon,
                azimuth, distance);
  FILE* p = popen(command, "r");
  if (!p) return false;
  char line[256] = {0};
  const bool read = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  std::istringstream in(line);
  return read && (in >> lat2 >> lon2 >> back);
}

TEST(CompassFunctions, MomentumIsTheGreatCircleTurn) {
  EXPECT_EQ(compass::computeMomentum(Vector3<double>(0.3, 0.4, 100), Vector3<double>(0.3, 0.4, 100)),
            Vector3<double>(0, 0, 0));
  // Along the equator at sea level: about the pole axis, by the angle.
  const Vector3<double> m = compass::computeMomentum(Vector3<double>(0.1, 0, 0), Vector3<double>(0.35, 0, 0));
  EXPECT_NEAR(m.length(), 0.25, 1e-12);
  EXPECT_NEAR(std::fabs(m.y), 0.25, 1e-12);
  // Along a meridian: the axis lies in the equator's plane.
  const Vector3<double> n = compass::computeMomentum(Vector3<double>(0.5, 0.1, 0), Vector3<double>(0.5, 0.3, 0));
  EXPECT_NEAR(n.length(), 0.2, 1e-12);
  EXPECT_NEAR(n.y, 0, 1e-12);
  // High above the earth an axis near the pole axis is pulled onto it.
  const Vector3<double> a(0.1, 0.0, 2000000), b(0.3, 0.05, 2000000);
  const Vector3<double> low = compass::computeMomentum(Vector3<double>(a.x, a.y, 0), Vector3<double>(b.x, b.y, 0));
  const Vector3<double> high = compass::computeMomentum(a, b);
  EXPECT_GT(std::fabs(high.y) / high.length(), std::fabs(low.y) / low.length());
}

TEST(CompassFunctions, RotatedCameraLandsWhereGeodSays) {
  const double R = compass::kEarthRadius, deg = 180 / kPi;
  struct Case {
    double lon, lat, heading, angle;
  } cases[] = {{0.2, 0.3, 0.0, 0.1}, {-1.0, -0.5, 1.2, 0.4}, {2.5, 0.8, -2.0, 0.05}, {0.0, 0.0, -kPi / 2, 1.0}, {0.5, 0.1, 0.4, 2.0}};
  for (const Case& c : cases) {
    // The rotation that carries the camera along its view direction.
    const Vector3<double> P = polar_to_carthesian<double>()(c.lon, c.lat, 1.0);
    const Vector3<double> D = polar_dir_to_carthesian_projected_dir(Vector2<double>(c.lon, c.lat), c.heading);
    const Vector3<double> m = (P ^ D).normalized() * c.angle;
    const Vector4<double> r = compass::rotatedCamera(c.lon, c.lat, 500, c.heading, -0.3, 0, m.x, m.y, m.z);
    double lat2, lon2, back;
    // Headings grow toward the west: azimuth = -heading.
    ASSERT_TRUE(Geod(c.lat * deg, c.lon * deg, -c.heading * deg, c.angle * R, lat2, lon2, back)) << "geod (proj-bin)";
    EXPECT_NEAR(r.y * deg, lat2, 1e-7) << c.lon;
    EXPECT_NEAR(r.x * deg, lon2, 1e-7) << c.lon;
    EXPECT_EQ(r.z, 500.0);
    // The direction there: the back azimuth turned round.
    double forward = back + 180;
    if (forward > 180) forward -= 360;
    EXPECT_NEAR(heading_diff(r.w, -forward / deg), 0, 1e-6) << c.lon;
  }
  // No rotation: unchanged, with the heading of the unchanged view.
  const Vector4<double> same = compass::rotatedCamera(0.4, 0.2, 800, 0.7, -0.2, 0.1, 0, 0, 0);
  EXPECT_NEAR(same.x, 0.4, 1e-15);
  EXPECT_NEAR(same.y, 0.2, 1e-15);
  EXPECT_EQ(same.z, 800);
  const Vector3<double> P = polar_to_carthesian<double>()(0.4, 0.2, 800 + R);
  EXPECT_EQ(same.w, compute_heading(P, polar_ort_to_carthesian_dir(Vector2<double>(0.4, 0.2), Vector2<double>(0.7, -0.2))));
}

TEST(CompassFunctions, ZoomOutTilts) {
  const double deg = kPi / 180;
  // Straight down: moving back keeps looking straight down (floored).
  Vector2<double> r = compass::compute_zoom_out_pitch_and_altitude(Vector3<double>(0, 0, 1000), Vector3<double>(0, 0, 0), 2000);
  EXPECT_NEAR(r.y, 2000, 1e-6);
  EXPECT_GE(r.x, -1.5692255304681018);
  // Looking at a point ahead: moving back along the line of sight.
  const Vector3<double> camera(0, 0, 1000), point(0, 0.0005, 0);
  r = compass::compute_zoom_out_pitch_and_altitude(camera, point, 3000);
  EXPECT_GT(r.y, 2900);
  EXPECT_LT(r.y, 3100);
  EXPECT_LT(r.x, 0);
  EXPECT_GT(r.x, -90 * deg);
  // A point straight below with a sliver of offset: held at -89.91 degrees.
  r = compass::compute_zoom_out_pitch_and_altitude(camera, Vector3<double>(0, 1e-12, 0), 5000);
  EXPECT_EQ(r.x, -1.5692255304681018);

  // Exact rows. The camera over (0.3, 0.2), the point `angle` radians north
  // of it. Expected values from the plane through the earth's centre, camera
  // and point: the line of sight's pitch u from its rise over run, the new
  // distance from the centre by the law of cosines after moving back k =
  // (a - h) / |sin u|, and the new pitch as -asin of the line of sight's
  // drop per unit length there.
  struct Row {
    double altitude, angle, point_altitude, to, pitch, reached;
  } rows[] = {
      {1000, 0.00015691701992610776, 0, 2000, -0.78559424864606731, 2000.0784215871245},       // -45.01 degrees
      {10000, 0.004707510597783233, 0, 20000, -0.32852837411639546, 20069.407179591246},      // -18.82
      {500000, 0.05, 0, 1000000, -1.0532385888559417, 1006662.7449210333},                    // -60.35
      {20000, 0.031383403985221554, 300, 25000, -0.12055491062881037, 25149.798683326691},    // -6.91
      {1000, 1.569170199261078e-05, 0, 3000, -1.4711591206019881, 3000.0031368592754},        // -84.29
      {1000, 0.0, 0, 2000, -1.5692255304681018, 2000},                                        // straight down: the floor
      {1000, 1.5691701992610778e-07, 0, 2000, -1.5692255304681018, 2000.0000000782311},       // 1 m off: the floor
      {1000, 0.0015691701992610778, 5000, 1100, 0.37955945918017947, 1100},                   // looking up: (u, a)
  };
  for (const Row& w : rows) {
    const Vector2<double> got = compass::compute_zoom_out_pitch_and_altitude(
        Vector3<double>(0.3, 0.2, w.altitude), Vector3<double>(0.3, 0.2 + w.angle, w.point_altitude), w.to);
    EXPECT_NEAR(got.x, w.pitch, 1e-9) << w.altitude << " " << w.angle;
    EXPECT_NEAR(got.y, w.reached, 1e-6) << w.altitude << " " << w.angle;
  }
}

}  // namespace
}  // namespace uitest
