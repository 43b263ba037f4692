// A call another thread makes through the object model wakes a settled,
// sleeping driver at once: here a pick, which raises nothing itself, gets
// its frame and its answer without the driver polling.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "framework/core/api/qmapi.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/globe.scene.h"
#include "quillmoor/client/globe.view.capi.h"

namespace {

TEST(GlobeWakeThread, APickFromAnotherThreadWakesTheSleepingDriver) {
  ASSERT_EQ(qmInit(), 1);
  qmGlobeView view = {{10.0, 45.0, 2000000.0, 0.0, -90.0}, {10.0, 45.0}};
  const char* const settings[] = {"app_layers=none", "fade_time=0", nullptr};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &view), 1);
  ASSERT_GT(qmGlobeSettle(20000, 60.0), 0) << "the globe did not settle";
  while (qmGlobeAwaitChange(0)) {
  }

  std::thread picker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(qmGlobePick(160, 230), 1);
  });
  qmGlobeIdleStats idle;
  qmGlobeIdle(3.0, &idle);
  picker.join();

  EXPECT_GE(idle.woken, 1u) << "the pick did not wake the driver";
  EXPECT_EQ(idle.requests, 0u);
  // The wake-up, the pick's frame or two, and nothing on a timer.
  EXPECT_LE(idle.ticks, 6u);
  EXPECT_NE(qmGlobeLastPicked(), -2) << "the pick was never answered";
  EXPECT_EQ(qmGlobeFrameWanted(), 0);
  qmGlobeStop();
}

}  // namespace
