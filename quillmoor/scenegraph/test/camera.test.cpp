// The scene graph's cameras: the view cameras set up from the current scene
// camera, the 10 m floor, the near plane and the copy the client takes.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/global.h"
#include "quillmoor/scenegraph/scenegraph.capi.h"
#include "quillmoor/scenegraph/scenegraph.h"
#include "quillmoor/scenegraph/test/fake.viewport.h"

namespace {

// Checks how a stored camera pose becomes the cameras that the passes draw with. A test sets a
// pose or picks a camera, calls UpdateCamera with the ground elevation, and then reads the result
// through CopyCurrentCamera or the graph's view cameras; without the update in between, the copy
// would not reflect the new pose. Distances count from the earth's centre in earth radii, so 1000
// m up is 1.0 + 1000 * kMetre, while the elevation passed to UpdateCamera is in plain metres.
const double kMetre = 1.0 / 6372795.0;

class SceneCameraTest : public ::testing::Test {
 protected:
  void SetUp() override { global::gl = &device; }
  // Runs before the members are destroyed, so the graph is built and torn down with a null
  // global::gl and has a device only during the test body.
  void TearDown() override { global::gl = nullptr; }
  test::ViewportDevice device;
  SceneGraph graph;
};

// The graph made here lives in a global and outlasts the test. The first call must be the first in
// the whole process, or it returns 0 and the test fails.
TEST(SceneGraphStartTest, StartsOnceIntoTheGlobal) {
  EXPECT_EQ(qmInitScenegraph(), 1);
  ASSERT_NE(global::scenegraph, nullptr);
  EXPECT_EQ(global::scenegraph, static_cast<ISceneGraph*>(g_pSceneGraph));
  EXPECT_EQ(qmInitScenegraph(), 0);
  EXPECT_EQ(global::scenegraph->GetCurrentCamera(), nullptr);
}

TEST_F(SceneCameraTest, WithoutACameraNothingIsCopied) {
  base::Camera out;
  // A marker value: it must survive both refused copies, which shows that a failed call leaves the
  // caller's camera untouched.
  out.m_fov = 12.0;
  graph.UpdateCamera(0.0);
  EXPECT_FALSE(graph.CopyCurrentCamera(out, false));
  EXPECT_FALSE(graph.CopyCurrentCamera(out, true));
  EXPECT_EQ(out.m_fov, 12.0);
  // The passes then draw with the planet's camera.
  base::Camera planet;
  planet.Setup(10, 20, 2.0, 0, -90, 0, 40, 1.0, 0, 0, 0.01, INFINITY);
  graph.PreRender(planet, Vector2<double>(0, 0), nullptr, nullptr);
  EXPECT_EQ(graph.m_view_camera.m_fov, 40.0);
}

// Camera distance, ground elevation (m) -> distance used, near plane.
TEST_F(SceneCameraTest, FloorAndNearPlane) {
  // The near plane is the height above ground less 10 m, but at least 5 m, times cos(26.5 degrees)
  // / 2, about 0.447. At 1000 m over sea level that is 990 m * 0.447, about 443 m. At 12 m only 2
  // m would be left, so 5 m is used.
  const double half = std::cos(53.0 * M_PI / 180.0 * 0.5) * 0.5;
  struct Case {
    double distance, ground, want_distance, want_near;
  } cases[] = {
      {1.0 + 1000 * kMetre, 0.0, 1.0 + 1000 * kMetre, (1000 - 10) * kMetre * half},
      {1.0 + 1000 * kMetre, 500.0, 1.0 + 1000 * kMetre, (1000 - 510) * kMetre * half},
      // Below the ground: lifted to 10 m above it; the near plane comes from 5 m.
      {1.0 - 50 * kMetre, 200.0, 1.0 + 210 * kMetre, 5 * kMetre * half},
      {1.0 + 12 * kMetre, 0.0, 1.0 + 12 * kMetre, 5 * kMetre * half},
      {1.0 + 20 * kMetre, 0.0, 1.0 + 20 * kMetre, 10 * kMetre * half},
  };
  for (const Case& c : cases) {
    graph.SetCameraPose(Vector3<double>(0.3, -0.2, c.distance), Vector3<double>(0.1, -0.5, 0));
    graph.UpdateCamera(c.ground);
    base::Camera out;
    ASSERT_TRUE(graph.CopyCurrentCamera(out, false));
    EXPECT_NEAR(out.m_distance, c.want_distance, 1e-12) << c.distance;
    EXPECT_NEAR(out.m_near, c.want_near, 1e-15) << c.distance;
    EXPECT_NEAR(graph.GetCurrentCamera()->m_dNearPlane, c.want_near, 1e-15);
    EXPECT_NEAR(out.m_longitude, 0.3, 1e-12);
    EXPECT_NEAR(out.m_latitude, -0.2, 1e-12);
    EXPECT_NEAR(out.m_heading, 0.1, 1e-12);
    EXPECT_NEAR(out.m_pitch, -0.5, 1e-12);
    EXPECT_EQ(out.m_fov, 53.0);
    EXPECT_TRUE(std::isinf(out.m_far));
    // The near view camera: same pose, a one-metre near plane.
    EXPECT_NEAR(graph.m_near_view_camera.m_near, kMetre, 1e-18);
    EXPECT_NEAR(graph.m_near_view_camera.m_distance, c.want_distance, 1e-12);
  }
}

TEST_F(SceneCameraTest, KeepGroundSentinelKeepsTheStoredElevation) {
  graph.SetCameraPose(Vector3<double>(0, 0, 1.0 - 100 * kMetre), Vector3<double>(0, 0, 0));
  graph.UpdateCamera(300.0);
  // Were the sentinel taken as a real elevation, the stored 300 m would be lost. Because it is
  // kept, the camera at -100 m is again lifted to 300 + 10 = 310 m.
  graph.UpdateCamera(SceneGraph::kKeepGround);
  EXPECT_EQ(graph.GetCurrentCamera()->m_ground, 300.0);
  base::Camera out;
  graph.CopyCurrentCamera(out, false);
  EXPECT_NEAR(out.m_distance, 1.0 + 310 * kMetre, 1e-12);
}

TEST_F(SceneCameraTest, AspectFollowsTheViewportUnlessManual) {
  graph.SetCameraPose(Vector3<double>(0, 0, 2.0), Vector3<double>(0, -M_PI / 2, 0));
  graph.UpdateCamera(0.0);
  EXPECT_DOUBLE_EQ(graph.GetCurrentCamera()->m_dAspectRatio, 320.0 / 460.0);
  device.viewport.window = AABR<int>(0, 0, 100, 50);
  graph.UpdateCamera(0.0);
  EXPECT_DOUBLE_EQ(graph.GetCurrentCamera()->m_dAspectRatio, 2.0);
  // The window still gives 100 / 50 = 2.0, so a ratio of 0.5 after the next update proves that the
  // flag stops the overwrite.
  graph.GetCurrentCamera()->m_flags |= Camera::kManualAspect;
  graph.GetCurrentCamera()->m_dAspectRatio = 0.5;
  graph.UpdateCamera(0.0);
  base::Camera out;
  graph.CopyCurrentCamera(out, false);
  EXPECT_DOUBLE_EQ(out.m_aspect, 0.5);
}

TEST_F(SceneCameraTest, VisibilityCameraIsPreferredWhenAsked) {
  graph.SetCameraPose(Vector3<double>(0, 0, 2.0), Vector3<double>(0, 0, 0));
  const uint32_t node = graph.AddCamera(0, false);
  graph.GetSceneNode(node)->m_orientation.m_lla = Vector3<double>(1.0, 0.5, 3.0);
  // AddCamera returns a node id, but the Use methods take an index into m_cameras. The new camera
  // is the last entry, hence size - 1.
  const int second = static_cast<int>(graph.m_cameras.size()) - 1;
  ASSERT_TRUE(graph.UseVisibilityCamera(second));
  EXPECT_FALSE(graph.UseVisibilityCamera(7));
  graph.UpdateCamera(0.0);
  base::Camera view, visibility;
  ASSERT_TRUE(graph.CopyCurrentCamera(view, false));
  ASSERT_TRUE(graph.CopyCurrentCamera(visibility, true));
  EXPECT_NEAR(view.m_distance, 2.0, 1e-12);
  EXPECT_NEAR(visibility.m_distance, 3.0, 1e-12);
  EXPECT_NEAR(visibility.m_longitude, 1.0, 1e-12);
}

// A camera on a relative node is placed by its chain at once, without
// waiting for the frame's walk, and its angles come from that matrix.
TEST_F(SceneCameraTest, ARelativeCameraFollowsItsChainAtOnce) {
  const uint32_t vehicle = graph.AddVehicleNode(0, false);
  base::Orientation& carrier = graph.GetSceneNode(vehicle)->m_orientation;
  carrier.m_lla = Vector3<double>(0.4, 0.6, 1.0 + 5000 * kMetre);
  carrier.SetEarth();
  const uint32_t mount = graph.AddNode(vehicle, true);
  // The mount sits 100 m along the carrier's own y axis, which points away from the earth here, so
  // the camera ends at 5000 + 100 = 5100 m. UpdateCamera also writes this pose back into the
  // camera's node, where it is read below.
  static_cast<SceneNode*>(graph.GetSceneNode(mount))->m_local =
      Matrix44<double>::create_translate(Vector3<double>(0, 100 * kMetre, 0));
  const uint32_t id = graph.AddCamera(mount, true);
  ASSERT_TRUE(graph.UseCamera(static_cast<int>(graph.m_cameras.size()) - 1));
  graph.UpdateCamera(0.0);
  const base::Orientation& pose = graph.GetSceneNode(id)->m_orientation;
  EXPECT_NEAR(pose.m_lla.x, 0.4, 1e-12);
  EXPECT_NEAR(pose.m_lla.y, 0.6, 1e-12);
  EXPECT_NEAR(pose.m_lla.z, 1.0 + 5100 * kMetre, 1e-12);
  base::Camera view;
  ASSERT_TRUE(graph.CopyCurrentCamera(view, false));
  EXPECT_NEAR(view.m_distance, 1.0 + 5100 * kMetre, 1e-12);
}

}  // namespace
