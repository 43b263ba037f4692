// The camera proxy's getters when the scene graph has no camera to give:
// the scene graph alone, on the calling thread.
#include <gtest/gtest.h>

#include "framework/pinwheel/shell/qm.avatar.h"
#include "quillmoor/scenegraph/scenegraph.capi.h"

namespace {

TEST(ShellAvatar, GettersReportFailureAndLeaveTheirOutputsWithoutACamera) {
  // The scene graph alone; its camera removed after the avatar made it.
  qmInit();
  qmInitCore();
  qmInitScenegraph();
  QmApi api;
  QmAvatar avatar(&api, nullptr, nullptr);
  ASSERT_NE(avatar.Camera(), nullptr);
  _tag_QmPos before;
  ASSERT_TRUE(avatar.GetPosition(before));
  ASSERT_TRUE(avatar.Camera()->Send("removeNode"));
  _tag_QmPos p{1, 2, 3};
  _tag_QmOrientation o{4, 5, 6};
  double fov = 7, ground = 8;
  Vector2<double> pixel(9, 10);
  bool visible = true;
  EXPECT_FALSE(avatar.GetPosition(p));
  EXPECT_FALSE(avatar.GetOrientation(o));
  EXPECT_FALSE(avatar.GetFov(fov));
  EXPECT_FALSE(avatar.GetGroundElevation({0, 0}, ground));
  EXPECT_FALSE(avatar.WorldToScreen({0, 0, 0}, pixel, visible));
  EXPECT_FALSE(avatar.GetGroundTarget({0, 0}, 150, 0.001, p));
  EXPECT_FALSE(avatar.SetPosition(p));
  EXPECT_EQ(p.latitude, 1);
  EXPECT_EQ(o.heading, 4);
  EXPECT_EQ(fov, 7);
  EXPECT_EQ(ground, 8);
  EXPECT_EQ(pixel.x, 9);
  EXPECT_TRUE(visible);
}

}  // namespace
