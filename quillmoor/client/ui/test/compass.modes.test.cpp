// The overlay's pointer modes over a planet with loaded flat terrain and the
// client's real picks: what a press over the globe grabs, and a "move" drag
// that keeps the grabbed ground under the pointer.
#include <gtest/gtest.h>

#include "framework/core/system/clock.h"
#include "framework/core/system/timer.h"
#include "framework/generic/math/polar.h"
#include "quillmoor/client/test/geometry.fixture.h"
#include "quillmoor/client/ui/compass.controller.h"
#include "quillmoor/client/ui/test/ui.fixture.h"
#include "quillmoor/scenegraph/api/scenegraph.api.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {

using geometrytest::kR;
constexpr double kDeg = 3.141592653589793 / 180;
// A pixel of the corner widget's zoom end button, in the root's pixels.
constexpr int kLeftOfEnd = 308;
// The centre of its knob at rest.
constexpr int kKnobCentre = 272;

class CompassModes : public ::testing::Test, public geometrytest::World {
 protected:
  void SetUp() override {
    g_pSceneGraph = &scene;
    scenegraph_api_init();  // the overlay reaches the camera through these classes
    scene.SetCameraPose(Vector3<double>(0, 0, 2), Vector3<double>(0, 0, 0));  // the current camera
    core::Timer::Initialize();
    core::Clock::Set(1000000000ull * 1000);
    FlatWorld(200);
    compass.m_fly_from.x = CompassController::kUnset;
    compass.m_rect = AABR<int>(200, 340, 320, 460);  // the corner widget
    compass.Init(nullptr);
    compass.HandleEvent("size", 120, 120, 0);
  }
  void TearDown() override {
    core::Clock::UseSystem();
    g_pSceneGraph = nullptr;
  }
  // The scene camera and the client's frame camera at one pose (degrees, metres).
  void Both(double lon, double lat, double altitude, double heading, double pitch) {
    scene.SetCameraPose(Vector3<double>(lon * kDeg, lat * kDeg, 1 + altitude / kR),
                        Vector3<double>(heading * kDeg, pitch * kDeg, 0));
    Follow();
  }
  // The client copies the scene camera each frame.
  void Follow() {
    Vector3<double> lla, hpr;
    scene.ReadCurrentPose(lla, hpr);
    Aim(lla.x / kDeg, lla.y / kDeg, (lla.z - 1) * kR, hpr.x / kDeg, hpr.y / kDeg, hpr.z / kDeg);
  }
  void Frame(unsigned ms = 33) {
    core::Clock::Advance(ms * 1000ull);
    compass.Update(false, Vector2<int>(-1000, -1000));
    Follow();
  }

  SceneGraph scene;
  CompassController compass;
};

TEST_F(CompassModes, PressesOverTheGlobeGrabWhatTheyPick) {
  Both(10, 20, 5000, 0, -90);
  // Button 0 over the ground: "move", holding the ground under the pixel.
  compass.HandleEvent("mousedown", 100, 150, 0);
  EXPECT_EQ(compass.m_mode, "move");
  Vector3<double> ground;
  ASSERT_TRUE(planet->ComputeTargetPrecise(Vector2<double>(100, 150), ground));
  EXPECT_EQ(compass.m_grab_point.x, ground.x);
  EXPECT_NEAR(compass.m_grab_point.z, 200, 1e-6);
  EXPECT_EQ(compass.m_press_pixel, Vector2<int>(100, 150));
  compass.HandleEvent("mouseup", 100, 150, 0);
  EXPECT_TRUE(compass.m_mode.empty());

  // Button 2: "orbit" about the ground at the centre of the view.
  compass.HandleEvent("mousedown", 30, 40, 2);
  EXPECT_EQ(compass.m_mode, "orbit");
  ASSERT_TRUE(planet->ComputeTargetPrecise(Vector2<double>(160, 230), ground));
  EXPECT_EQ(compass.m_grab_point.x, ground.x);
  EXPECT_EQ(compass.m_grab_point.y, ground.y);
  compass.HandleEvent("mouseup", 30, 40, 2);

  // Ground above the camera: "turn" (the scene camera below the picked ground).
  scene.PlaceCurrentCamera(Vector3<double>(10 * kDeg, 20 * kDeg, 1 + 100 / kR));
  compass.HandleEvent("mousedown", 100, 150, 0);
  EXPECT_EQ(compass.m_mode, "turn");
  compass.HandleEvent("mouseup", 100, 150, 0);

  // Looking level: sky at the top and at the centre.
  Both(10, 20, 5000, 0, 0);
  compass.HandleEvent("mousedown", 160, 450, 0);
  EXPECT_EQ(compass.m_mode, "turn");
  compass.HandleEvent("mouseup", 160, 450, 0);
  compass.HandleEvent("mousedown", 100, 300, 2);
  EXPECT_EQ(compass.m_mode, "orbit");
  Vector3<double> tangent;
  ASSERT_TRUE(client->ComputeIntersectionOrTangentCoord(Vector2<int>(100, 300), tangent));
  EXPECT_EQ(compass.m_grab_point, tangent);
  compass.HandleEvent("mouseup", 100, 300, 2);
}

TEST_F(CompassModes, MoveDragKeepsTheGroundUnderThePointer) {
  Both(10, 20, 20000, 0, -60);
  for (int i = 0; i < 6; ++i) Frame(20);
  compass.HandleEvent("mousemove", 120, 200, 0);
  compass.HandleEvent("mousedown", 120, 200, 0);
  ASSERT_EQ(compass.m_mode, "move");
  const Vector3<double> grab = compass.m_grab_point;
  for (int step = 1; step <= 10; ++step) {
    compass.HandleEvent("mousemove", 120 + 7 * step, 200 + 7 * step, 0);
    Frame(20);
    Vector2<double> pixel;
    ASSERT_TRUE(client->WorldToScreen(Vector3<double>(grab.x, grab.y, 1 + grab.z / kR), pixel));
    EXPECT_NEAR(pixel.x, 120 + 7 * step, 2.0) << "step " << step;
    EXPECT_NEAR(pixel.y, 200 + 7 * step, 2.0) << "step " << step;
  }
  // Slow frames: the heading search is 20 degrees wide whatever the speed.
  for (int i = 0; i < 6; ++i) Frame(50);
  EXPECT_NEAR(compass.m_last_search_width, 20 * kDeg, 1e-15);
  compass.HandleEvent("mouseup", 190, 270, 0);
}

// At 10 km over a tilted view the wheel's zoom point stays under its anchor
// pixel in every frame: the pointer's pixel zooming in, the centre zooming
// out (which also tilts the view toward the point).
TEST_F(CompassModes, WheelZoomKeepsItsPointUnderTheAnchor) {
  struct Case {
    int x, y;
    double steps;
    int anchor_x, anchor_y;
  } cases[] = {{100, 150, 3, 100, 150}, {250, 300, 2, 250, 300}, {100, 150, -3, 160, 230}};
  for (const Case& c : cases) {
    Both(10, 20, 10000, 30, -50);
    for (int i = 0; i < 3; ++i) Frame();
    compass.HandleEvent("mousewheel", c.x, c.y, int(c.steps));
    ASSERT_NE(compass.m_zoom_target, CompassController::kUnset);
    ASSERT_EQ(compass.m_zoom_anchor, Vector2<int>(c.anchor_x, c.anchor_y)) << c.steps;
    const Vector3<double> point = compass.m_zoom_point;
    ASSERT_NEAR(point.z, 200, 1e-6) << "the zoom point is on the ground";
    int frames = 0;
    for (; frames < 200 && compass.m_zoom_target != CompassController::kUnset; ++frames) {
      Frame();
      Vector2<double> pixel;
      ASSERT_TRUE(client->WorldToScreen(Vector3<double>(point.x, point.y, 1 + point.z / kR), pixel));
      EXPECT_NEAR(pixel.x, c.anchor_x, 2.0) << c.steps << " frame " << frames;
      EXPECT_NEAR(pixel.y, c.anchor_y, 2.0) << c.steps << " frame " << frames;
    }
    EXPECT_GT(frames, 5) << c.steps;
    EXPECT_LT(frames, 200) << c.steps;
    Vector3<double> lla, hpr;
    scene.ReadCurrentPose(lla, hpr);
    EXPECT_NEAR((lla.z - 1) * kR, 200 + (10000 - 200) * std::pow(0.8, c.steps), 0.01) << c.steps;
  }
}

// "turn" turns by the pointer's travel since the last frame, roll held at 0.
TEST_F(CompassModes, TurnFollowsThePointersTravel) {
  Both(10, 20, 5000, 0, 0);
  scene.OrientCurrentCamera(Vector3<double>(0.3, 0.1, 0.2));
  compass.HandleEvent("mousemove", 160, 450, 0);
  compass.HandleEvent("mousedown", 160, 450, 0);  // sky
  ASSERT_EQ(compass.m_mode, "turn");
  double fov, aspect;
  ASSERT_TRUE(scene.ReadCurrentLens(fov, aspect));
  compass.HandleEvent("mousemove", 120, 430, 0);
  compass.UpdateCameraPosition(0.033f);
  Vector3<double> lla, hpr;
  scene.ReadCurrentPose(lla, hpr);
  EXPECT_NEAR(heading_diff(hpr.x, 0.3 + (-40) * aspect * fov * kDeg / 320), 0, 1e-9);
  EXPECT_NEAR(hpr.y, 0.1 + 20 * fov * kDeg / 460, 1e-9);
  EXPECT_EQ(hpr.z, 0.0);
  // No travel since: no turn.
  compass.UpdateCameraPosition(0.033f);
  Vector3<double> again;
  scene.ReadCurrentPose(lla, again);
  EXPECT_NEAR(heading_diff(again.x, hpr.x), 0, 1e-12);
  EXPECT_NEAR(again.y, hpr.y, 1e-12);
}

// "orbit" turns about the grabbed ground: never above 89.1 degrees over it,
// never lower when within 30 m of the ground, and a limited frame re-bases
// so the next frame does not jump.
TEST_F(CompassModes, OrbitStopsAtItsLimitsWithoutAJump) {
  Both(10, 20, 3000, 0, -45);
  compass.HandleEvent("mousemove", 160, 230, 0);
  compass.HandleEvent("mousedown", 160, 230, 2);
  ASSERT_EQ(compass.m_mode, "orbit");
  const Vector3<double> grab = compass.m_grab_point;
  const Vector3<double> G = polar_to_carthesian<double>()(grab.x, grab.y, 1 + grab.z / kR);
  const auto elevation = [&]() {
    Vector3<double> lla, hpr;
    scene.ReadCurrentPose(lla, hpr);
    const Vector3<double> C = polar_to_carthesian<double>()(lla.x, lla.y, lla.z);
    return 90 - std::acos(cos_angle_between_vectors(G.normalized(), C - G)) / kDeg;
  };
  const double start = elevation();
  EXPECT_GT(start, 40);
  // Up by more than the rectangle's height: far past the top.
  for (int y = 260; y <= 900; y += 160) {
    compass.HandleEvent("mousemove", 160, y, 0);
    compass.UpdateCameraPosition(0.033f);
    EXPECT_LE(elevation(), 89.1 + 1e-9) << y;
  }
  EXPECT_NEAR(elevation(), 89.1, 1e-6);
  Vector3<double> before, hpr, after;
  scene.ReadCurrentPose(before, hpr);
  compass.UpdateCameraPosition(0.033f);  // the pointer has not moved
  scene.ReadCurrentPose(after, hpr);
  EXPECT_NEAR((after - before).length() * kR, 0, 1e-6);
  compass.HandleEvent("mouseup", 160, 900, 2);

  // Within 30 m of the ground: dragging down does not lower it further.
  Both(10, 20, 220, 0, -10);
  compass.HandleEvent("mousemove", 160, 230, 0);
  compass.HandleEvent("mousedown", 160, 230, 2);
  ASSERT_EQ(compass.m_mode, "orbit");
  Vector3<double> lla;
  scene.ReadCurrentPose(lla, hpr);
  const double low = (lla.z - 1) * kR;
  compass.HandleEvent("mousemove", 160, 100, 0);
  compass.UpdateCameraPosition(0.033f);
  scene.ReadCurrentPose(lla, hpr);
  EXPECT_GE((lla.z - 1) * kR, low - 1e-6);
  compass.HandleEvent("mouseup", 160, 100, 2);
}

// The panner drives over the ground at its speed law: fast high above,
// slow near the ground, in proportion to the drag (at most 3).
TEST_F(CompassModes, PannerSpeedLaw) {
  struct Case {
    double altitude, offset;
  } cases[] = {{20000, 0.3}, {2000000, 0.3}, {2000000, 0.1}, {36000215, 0.2}, {215, 0.3}};
  for (const Case& c : cases) {
    Both(10, 20, c.altitude, 0, -90);
    compass.m_panner_grab = Vector3<double>(0, 0, 0);
    compass.m_panner_offset = Vector3<double>(0, c.offset, 0);  // north
    Vector3<double> a, hpr, b;
    scene.ReadCurrentPose(a, hpr);
    compass.UpdateCameraPosition(0.05f);
    scene.ReadCurrentPose(b, hpr);
    const double s = std::clamp((c.altitude - 215) / 36000000.0, 0.0, 1.0);
    const double speed = (44999999.9997 * std::pow(s, 1.8) + 0.0003) * c.offset;
    // The chord: an angle's cosine loses the crawl near the ground.
    const double turned =
        (polar_to_carthesian<double>()(a.x, a.y, 1) - polar_to_carthesian<double>()(b.x, b.y, 1)).length();
    EXPECT_NEAR(turned * c.altitude / (speed * 0.05), 1.0, 0.01) << c.altitude;
    EXPECT_GT(b.y, a.y) << c.altitude;  // northward
    EXPECT_NEAR((b.z - 1) * kR, c.altitude, 1e-6);
  }
  // At or below sea level: finite.
  Both(10, 20, 5000, 0, -90);
  scene.PlaceCurrentCamera(Vector3<double>(10 * kDeg, 20 * kDeg, 1.0));
  compass.UpdateCameraPosition(0.05f);
  Vector3<double> lla, hpr;
  scene.ReadCurrentPose(lla, hpr);
  for (double v : {lla.x, lla.y, lla.z, hpr.x, hpr.y}) EXPECT_TRUE(std::isfinite(v));
  compass.m_panner_grab.x = CompassController::kUnset;
}

// The zoom slider turns a wheel: 4.9 steps a second with its end button
// held (0.85), 7 with its knob dragged to the end (1).
TEST_F(CompassModes, ZoomSliderHeldRunsTheWheel) {
  compass.HandleEvent("setenabled", 0, 0, 1);
  struct Case {
    int press_x;
    Slider::Part part;
    int pointer_x;  // where Update's pointer is: far beyond the end for the knob
    double steps;
  } cases[] = {{kLeftOfEnd, Slider::kEndButton, -1000, 4.9}, {kKnobCentre, Slider::kKnob, 2000, 7.0}};
  for (const Case& c : cases) {
    Both(10, 20, 100000, 0, -90);
    for (int i = 0; i < 3; ++i) Frame();
    compass.HandleEvent("mousedown", c.press_x, 447, 0);
    ASSERT_EQ(compass.m_zoom_slider.m_pressed, c.part) << c.steps;
    const Vector2<int> pointer(c.pointer_x, 447);
    core::Clock::Advance(33000);
    compass.Update(true, pointer);
    Follow();
    for (int i = 0; i < 5; ++i) {
      const double before = compass.m_zoom_target - 200;
      core::Clock::Advance(33000);
      compass.Update(true, pointer);
      const double steps = std::log((compass.m_zoom_target - 200) / before) / std::log(0.8) / compass.m_last_dt;
      EXPECT_NEAR(steps, c.steps, 0.02 * c.steps) << c.steps << " frame " << i;
      Follow();
    }
    compass.HandleEvent("mouseup", c.press_x, 447, 0);
    compass.m_zoom_target = CompassController::kUnset;
  }
}

// The zooming icon: four bracket corners round the zoom point while the
// altitude moves, closing when zooming in, gone after its period.
TEST_F(CompassModes, ZoomingIconShowsWhileTheZoomMoves) {
  uitest::RecordingDevice device;
  uitest::TextureResources resources;
  global::gl = &device;
  global::rscmgr = &resources;
  CompassController icon;
  icon.m_fly_from.x = CompassController::kUnset;
  icon.Init(nullptr);
  Both(10, 20, 5000, 0, -90);
  icon.HandleEvent("mousewheel", 100, 150, 2);
  EXPECT_EQ(icon.m_icon_direction, -1);
  Vector3<double> ground;
  ASSERT_TRUE(planet->ComputeTargetPrecise(Vector2<double>(100, 150), ground));
  EXPECT_EQ(icon.m_icon_coord, Vector2<double>(ground.x, ground.y));
  icon.Render();
  EXPECT_TRUE(device.draws.empty());  // the altitude has not moved yet
  Aim(10, 20, 4500, 0, -90);
  core::Clock::Advance(100000);  // a fifth of the period
  icon.Render();
  ASSERT_EQ(device.draws.size(), 4u);
  for (const uitest::Draw& d : device.draws) {
    EXPECT_EQ(d.texture, "media/images/UI/zooming_icon");
    EXPECT_NEAR(d.colour.w, 1 - 0.75 * 0.2, 1e-5);
    EXPECT_EQ(d.viewport, AABR<int>(0, 0, 320, 460));
  }
  // The corners lie round the zoom point's pixel, 3 a (a = 0.2 zooming in)
  // of the 10-pixel unit out along each diagonal.
  Vector2<double> point, mean(0, 0);
  ASSERT_TRUE(client->WorldToScreen(Vector3<double>(ground.x, ground.y, ground.z), point));
  for (const uitest::Draw& d : device.draws) {
    const Vector4<float> c = d.mvp * Vector4<float>(0, 0, 0, 1);
    const Vector2<double> corner((c.x + 1) / 2 * 320, (c.y + 1) / 2 * 460);
    EXPECT_NEAR((corner - point).length(), 6 * std::sqrt(2.0), 0.01);
    mean += corner * 0.25;
  }
  EXPECT_NEAR(mean.x, point.x, 0.01);
  EXPECT_NEAR(mean.y, point.y, 0.01);
  device.draws.clear();
  core::Clock::Advance(500000);  // past the period
  icon.Render();
  EXPECT_TRUE(device.draws.empty());
  global::gl = &gl;
  global::rscmgr = nullptr;
}

}  // namespace