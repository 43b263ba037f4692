// A settled real-time loop sleeps with no timeout, yet ticks for each thing
// that falls due while it sleeps: a raise of the frame wake-up from another
// thread (a tile, a call through the C interface), a gravity reading whose
// time has come, and a signal caught on another thread ends it. Nothing is
// raised before the first case, and each case takes its own raise.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "framework/core/system/clock.h"
#include "framework/core/system/frame.wake.h"
#include "framework/framework/input/accelerometer.linux.h"
#include "framework/pinwheel/platform/test/loop.fixture.h"

namespace {

using platformtest::Fixture;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Each case runs at most 0.6 s with nothing wanted; its event comes at
// 0.25 s. A sleep bounded at half a second would answer it near 0.5 s; the
// allowance of 0.1 s leaves room for a loaded machine under the sanitizers.
TEST(AppLoopWake, ASettledLoopTicksForWhatFallsDueAndOnlyThen) {
  const double kAt = 0.25, kAllowance = 0.1;
  enum Event { kRaise, kGravity, kSignal };
  const struct {
    const char* what;
    Event event;
    long ticks;
  } cases[] = {
      {"a call through the object model on another thread", kRaise, 1},
      {"a gravity reading due", kGravity, 1},
      {"SIGTERM caught on another thread", kSignal, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    core::Clock::UseSystem();
    accelerometer::UseQueue(c.event == kGravity ? qm::vector<accelerometer::Reading>{{kAt, 0, -1, 0}}
                                                : qm::vector<accelerometer::Reading>{});
    Fixture f;
    std::vector<double> tick_times;
    const Clock::time_point start = Clock::now();
    f.host.after_tick = [&] {
      tick_times.push_back(SecondsSince(start));
      accelerometer::PumpDue();  // as the engine's frame does
    };
    std::thread other([&c, kAt] {
      std::this_thread::sleep_for(std::chrono::duration<double>(kAt));
      // As the API lock does on release: it raises only once the loop's
      // thread has been taken for the waiter.
      if (c.event == kRaise) core::RaiseFrameWakeForOtherThreads();
      // Delivered to this thread: the handler runs here, not on the loop's.
      if (c.event == kSignal) raise(SIGTERM);
    });
    platform::LoopConfig config;
    config.realtime = true;
    config.max_seconds = 0.6;
    EXPECT_EQ(f.Run(config), 0);
    const double ran = SecondsSince(start);
    other.join();

    EXPECT_EQ(f.ticks, c.ticks);
    for (double t : tick_times) {
      EXPECT_GE(t, kAt) << "a tick before anything fell due";
      EXPECT_LE(t, kAt + kAllowance) << "the tick came late";
    }
    if (c.event == kSignal) {
      EXPECT_LE(ran, kAt + kAllowance) << "the signal did not end the sleep";
    }
    if (c.event == kGravity) {
      EXPECT_EQ(accelerometer::SecondsToNextReading(), HUGE_VAL) << "the reading was not delivered";
    }
  }
  accelerometer::UseSilent();
}

}  // namespace
