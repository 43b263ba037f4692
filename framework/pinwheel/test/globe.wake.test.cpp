// A settled globe's driver sleeps instead of ticking; a view set through
// the C interface raises its wake-up (which ends the sleep) and gets its
// frame. (That a raise from another thread ends a wait is the core's
// FrameWake test; the globe here runs on one thread.)
#include <gtest/gtest.h>

#include "framework/core/api/qmapi.h"
#include "framework/pinwheel/globe.h"
#include "quillmoor/client/globe.view.capi.h"

namespace {

TEST(GlobeWake, AViewSetThroughTheCInterfaceEndsTheSleepAndGetsItsFrame) {
  ASSERT_EQ(qmInit(), 1);
  qmGlobeView view = {{10.0, 45.0, 2000000.0, 0.0, -90.0}, {10.0, 45.0}};
  const char* const settings[] = {"app_layers=none", "fade_time=0", nullptr};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &view), 1);
  ASSERT_GT(qmGlobeSettle(20000, 60.0), 0) << "the globe did not settle";
  ASSERT_EQ(qmGlobeFrameNeed(), 0);

  // Nothing pending once settled; the sun alone moves: the wake-up is
  // raised, and the idle driver draws one frame and asks for no tile.
  EXPECT_EQ(qmGlobeAwaitChange(0), 0);
  view.sun[0] = 60.0;
  ASSERT_EQ(qmGlobeSetView(&view), 1);
  EXPECT_EQ(qmGlobeAwaitChange(0), 1) << "setting the view raised no wake-up";
  qmGlobeIdleStats idle;
  qmGlobeIdle(1.5, &idle);
  EXPECT_EQ(idle.rendered, 1u);
  EXPECT_EQ(idle.requests, 0u);
  EXPECT_EQ(qmGlobeFrameNeed(), 0);

  // A view that is refused changes nothing and wakes nobody.
  qmGlobeView bad = view;
  bad.camera[2] = -5.0;
  EXPECT_EQ(qmGlobeSetView(&bad), 0);
  EXPECT_EQ(qmGlobeAwaitChange(0), 0);
  qmGlobeIdle(0.6, &idle);
  EXPECT_EQ(idle.woken, 0u);
  EXPECT_EQ(idle.rendered, 0u);
  qmGlobeStop();
}

}  // namespace
