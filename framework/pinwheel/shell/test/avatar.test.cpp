// The camera proxy on the real scene-graph camera, planet and view of the
// globe started on the sample world (its tile server's threads run). Its
// getters without a camera: avatar.no.camera.test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/shell/proxy.calls.h"
#include "framework/pinwheel/shell/qm.avatar.h"
#include "framework/core/global.h"
#include "quillmoor/client/quillmoor.h"
#include "quillmoor/scenegraph/scenegraph.capi.h"

namespace {

float F(double v) { return static_cast<float>(v); }

TEST(ShellAvatar, PoseSunAndGroundTargetOnTheRealCamera) {
  ASSERT_EQ(qmInit(), 1);
  const qmHandle ctx = qmCreateContext();
  qmGlobeView view = {{0.0, 0.0, 20000000.0, 0.0, -90.0}, {0.0, 0.0}};
  ASSERT_EQ(qmGlobeStart(ctx, QM_WORLD_BUNDLE, nullptr, &view), 1);
  QmApi api;
  std::unique_ptr<QmComplexObject> client(api.NewObject("qmQuillmoor"));
  ASSERT_NE(client, nullptr);
  std::unique_ptr<QmComplexObject> planet = shell::CallForObject(*client, "getPlanet");
  std::unique_ptr<QmComplexObject> qmview(api.NewObject("qmView"));
  ASSERT_NE(planet, nullptr);
  ASSERT_NE(qmview, nullptr);
  QmAvatar avatar(&api, planet.get(), qmview.get());
  ASSERT_NE(avatar.Camera(), nullptr);

  // Written and read back in the record's order, to single precision.
  ASSERT_TRUE(avatar.SetPosition({40.005, -105.275, 15000000}));
  _tag_QmPos p;
  ASSERT_TRUE(avatar.GetPosition(p));
  EXPECT_EQ(F(p.latitude), F(40.005));
  EXPECT_EQ(F(p.longitude), F(-105.275));
  EXPECT_EQ(F(p.altitude), F(15000000));

  // The sun: longitude first on the wire although the record holds latitude first.
  ASSERT_TRUE(avatar.SetSunPosition({40.005, -105.275, 0}));
  EXPECT_EQ(F(global::active_quillmoor->m_sun_position.x), F(-105.275));
  EXPECT_EQ(F(global::active_quillmoor->m_sun_position.y), F(40.005));

  _tag_QmOrientation o;
  ASSERT_TRUE(avatar.SetOrientation({10, -80, 0}));
  ASSERT_TRUE(avatar.GetOrientation(o));
  EXPECT_NEAR(o.heading, 10, 1e-3);
  EXPECT_NEAR(o.pitch, -80, 1e-3);

  ASSERT_TRUE(avatar.SetFov(40));
  double fov = 0;
  ASSERT_TRUE(avatar.GetFov(fov));
  EXPECT_NEAR(fov, 40, 1e-4);

  // 20,000 km over (0, 0) looking down: the corner pixel sees sky, the
  // centre the ground near (0, 0).
  ASSERT_TRUE(avatar.SetPosition({0, 0, 20000000}));
  ASSERT_TRUE(avatar.SetOrientation({0, -90, 0}));
  _tag_QmPos target;
  std::unique_ptr<QmComplexObject> framework(api.NewObject("qmFramework"));
  ASSERT_TRUE(framework->Send("update"));
  ASSERT_TRUE(framework->Send("runOnce"));
  // The planet answers once its frames have run.
  qmGlobeSettle(2000, 30);
  ASSERT_TRUE(avatar.GetGroundTarget({5, 5}, 150, 0.001, target));
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(target.latitude, inf);
  EXPECT_EQ(target.longitude, inf);
  EXPECT_EQ(target.altitude, inf);
  ASSERT_TRUE(avatar.GetGroundTarget({160, 230}, 150, 0.001, target));
  EXPECT_LT(std::fabs(target.latitude) + std::fabs(target.longitude), 5.0);

  Vector2<double> pixel;
  bool visible = false;
  ASSERT_TRUE(avatar.WorldToScreen({0, 0, 0}, pixel, visible));
  EXPECT_TRUE(visible);
  double ground = -1;
  EXPECT_TRUE(avatar.GetGroundElevation({0, 0}, ground));
  qmGlobeStop();
}

}  // namespace
