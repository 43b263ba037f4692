// A settled globe's driver sleeps instead of ticking; a view set from
// another thread through the C interface ends the sleep and gets its frame.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "framework/core/api/qmapi.h"
#include "framework/pinwheel/globe.h"
#include "quillmoor/client/globe.view.capi.h"

namespace {

TEST(GlobeWake, AViewSetFromAnotherThreadEndsTheSleepAndGetsItsFrame) {
  ASSERT_EQ(qmInit(), 1);
  qmGlobeView view = {{10.0, 45.0, 2000000.0, 0.0, -90.0}, {10.0, 45.0}};
  const char* const settings[] = {"fade_time=0", nullptr};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &view), 1);
  ASSERT_GT(qmGlobeSettle(20000, 60.0), 0) << "the globe did not settle";
  ASSERT_EQ(qmGlobeFrameNeed(), 0);

  // The sun alone moves: one frame, no tile.
  std::thread setter([view]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    view.sun[0] = 60.0;
    EXPECT_EQ(qmGlobeSetView(&view), 1);
  });
  qmGlobeIdleStats idle;
  qmGlobeIdle(1.5, &idle);
  setter.join();
  EXPECT_EQ(idle.woken, 1u) << "the change did not end the driver's sleep";
  EXPECT_EQ(idle.rendered, 1u);
  EXPECT_EQ(idle.requests, 0u);
  EXPECT_EQ(qmGlobeFrameNeed(), 0);

  // A view that is refused changes nothing and wakes nobody.
  qmGlobeView bad = view;
  bad.camera[2] = -5.0;
  EXPECT_EQ(qmGlobeSetView(&bad), 0);
  qmGlobeIdle(0.6, &idle);
  EXPECT_EQ(idle.woken, 0u);
  EXPECT_EQ(idle.rendered, 0u);
  qmGlobeStop();
}

}  // namespace
