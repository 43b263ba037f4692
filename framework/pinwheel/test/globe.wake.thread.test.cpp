// A call another thread makes through the C interface wakes a settled,
// sleeping driver: whatever the call did, the driver looks at once whether
// a frame is wanted (a pick or a layer switched on from another thread
// raises nothing itself). A call that changed nothing costs one wake-up and
// no frame.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "framework/core/api/qmapi.h"
#include "framework/pinwheel/globe.h"
#include "quillmoor/client/globe.view.capi.h"

namespace {

TEST(GlobeWakeThread, ACallFromAnotherThreadWakesTheSleepingDriverOnce) {
  ASSERT_EQ(qmInit(), 1);
  qmGlobeView view = {{10.0, 45.0, 2000000.0, 0.0, -90.0}, {10.0, 45.0}};
  const char* const settings[] = {"app_layers=none", "fade_time=0", nullptr};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &view), 1);
  ASSERT_GT(qmGlobeSettle(20000, 60.0), 0) << "the globe did not settle";
  while (qmGlobeAwaitChange(0)) {
  }

  int wanted = -1;
  std::thread other([&wanted] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    wanted = qmGlobeFrameWanted();
  });
  // The window is long beside the call's 0.2 s: a busy machine may hold the
  // other thread back for seconds, and only a call that never woke the
  // driver leaves it unwoken.
  qmGlobeIdleStats idle;
  qmGlobeIdle(5.0, &idle);
  other.join();

  EXPECT_EQ(wanted, 0);
  EXPECT_EQ(idle.woken, 1u) << "the call did not wake the driver, or something else did";
  EXPECT_EQ(idle.ticks, 1u);
  EXPECT_EQ(idle.rendered, 0u);
  EXPECT_EQ(idle.requests, 0u);
  qmGlobeStop();
}

}  // namespace
