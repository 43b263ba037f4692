#pragma once
// The overlay's controller over a scene graph with one current camera, the
// recording device and textures, and the settable clock; no client object
// and no planet unless a test makes them (the ground is then at sea level).
#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/global.h"
#include "framework/core/system/clock.h"
#include "framework/core/system/timer.h"
#include "quillmoor/client/ui/compass.controller.h"
#include "quillmoor/client/ui/compass.math.h"
#include "quillmoor/client/ui/test/ui.fixture.h"
#include "quillmoor/scenegraph/api/scenegraph.api.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace uitest {

constexpr double kPi = 3.141592653589793;
constexpr double kR = compass::kEarthRadius;
constexpr double kUnset = CompassController::kUnset;

class CompassFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    global::gl = &device;
    global::rscmgr = &resources;
    g_pSceneGraph = &scene;
    global::scenegraph = &scene;
    scenegraph_api_init();  // the overlay reaches the camera through these classes
    scene.SetCameraPose(Vector3<double>(0, 0, 2), Vector3<double>(0, 0, 0));  // the current camera
    core::Timer::Initialize();
    core::Clock::Set(1000000000ull * 1000);
    compass.m_rect = AABR<int>(0, 0, 320, 480);
    compass.Init(nullptr);
  }
  void TearDown() override {
    core::Clock::UseSystem();
    global::gl = nullptr;
    global::rscmgr = nullptr;
    g_pSceneGraph = nullptr;
    global::scenegraph = nullptr;
  }
  // Places the camera: (longitude, latitude in radians, altitude in metres).
  void Place(double lon, double lat, double altitude, double heading = 0, double pitch = -kPi / 2) {
    scene.SetCameraPose(Vector3<double>(lon, lat, 1.0 + altitude / kR), Vector3<double>(heading, pitch, 0));
  }
  Vector3<double> Position() {
    Vector3<double> p(kUnset, 0, 0);
    compass.GetWorldPosition(p, false);
    return p;
  }
  Vector3<double> Orientation() {
    Vector3<double> o(kUnset, 0, 0);
    compass.GetWorldOrientation(o, false);
    return o;
  }
  // One frame `ms` milliseconds after the last.
  void Frame(unsigned ms = 33, bool inside = false, Vector2<int> pointer = Vector2<int>(-1000, -1000)) {
    core::Clock::Advance(ms * 1000ull);
    compass.Update(inside, pointer);
  }
  // Laid out for 320 x 480 and enabled, the fly-in off.
  void Ready() {
    compass.HandleEvent("setenabled", 0, 0, 1);
    compass.HandleEvent("size", 320, 480, 0);
    compass.m_fly_from.x = kUnset;
  }
  // A pixel of the rose at radius r (its units) in direction angle (0 up,
  // counter-clockwise), for the view straight down; found by search, so the
  // lens constants stay the controller's.
  Vector2<int> RosePixel(double r, double angle) {
    const Vector2<double> centre((compass.m_compass_rect.min.x + compass.m_compass_rect.max.x) / 2.0,
                                 (compass.m_compass_rect.min.y + compass.m_compass_rect.max.y) / 2.0);
    const Vector2<double> dir(-std::sin(angle), std::cos(angle));
    for (int d = 0; d < 400; ++d) {
      const Vector2<double> p = centre + dir * double(d);
      const Vector3<double> q = compass.toCompassLocal(compass::to_controller_local_normalized(
          Vector2<double>(int(p.x), int(p.y)), compass.m_compass_rect));
      if (std::sqrt(q.x * q.x + q.y * q.y) >= r) return Vector2<int>(int(p.x), int(p.y));
    }
    return Vector2<int>(-1, -1);
  }

  RecordingDevice device;
  TextureResources resources;
  SceneGraph scene;
  CompassController compass;
};

}  // namespace uitest
