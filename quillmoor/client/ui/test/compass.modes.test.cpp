// The overlay's pointer modes over a planet with loaded flat terrain and the
// client's real picks: what a press over the globe grabs, and a "move" drag
// that keeps the grabbed ground under the pointer.
#include <gtest/gtest.h>

#include "framework/core/system/clock.h"
#include "framework/core/system/timer.h"
#include "quillmoor/client/test/geometry.fixture.h"
#include "quillmoor/client/ui/compass.controller.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {

using geometrytest::kR;
constexpr double kDeg = 3.141592653589793 / 180;

class CompassModes : public ::testing::Test, public geometrytest::World {
 protected:
  void SetUp() override {
    g_pSceneGraph = &scene;
    scene.UseCamera(scene.AddCamera());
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

}  // namespace
