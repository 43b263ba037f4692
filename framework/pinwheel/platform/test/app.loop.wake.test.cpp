// A settled real-time loop sleeps with no timeout, yet ticks for each thing
// that falls due while it sleeps: a raise of the frame wake-up from another
// thread (a tile, a call through the C interface), a gravity reading whose
// time has come, and a signal caught on another thread ends it. Nothing is
// raised before the first case, and each case takes its own raise.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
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

// Each case's event comes at 0.25 s. The run's own end is far away: a loop
// that slept through the event would tick only there, or never, so neither
// a tick's lateness nor the run's length is judged against a bound a busy
// machine could reach. Once the loop has ticked for its event it is watched
// for a while more, then ended as another thread would end it: a loop that
// went on ticking adds ticks.
TEST(AppLoopWake, ASettledLoopTicksForWhatFallsDueAndOnlyThen) {
  const double kAt = 0.25, kQuietAfterTick = 0.3, kRunEnd = 30, kOnlyAFaultReaches = kRunEnd / 2;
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
  // This thread runs the loop: marked as the wake-up's waiter before the
  // other thread may raise, however late the loop itself starts.
  core::FrameWakeFd();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken first: the reading falls due kAt after it is queued.
    const Clock::time_point start = Clock::now();
    core::Clock::UseSystem();
    accelerometer::UseQueue(c.event == kGravity ? qm::vector<accelerometer::Reading>{{kAt, 0, -1, 0}}
                                                : qm::vector<accelerometer::Reading>{});
    Fixture f;
    std::vector<double> tick_times;
    std::mutex mutex;
    std::condition_variable changed;
    bool ticked = false, over = false;
    f.host.after_tick = [&] {
      tick_times.push_back(SecondsSince(start));
      accelerometer::PumpDue();  // as the engine's frame does
      std::lock_guard<std::mutex> lock(mutex);
      ticked = true;
      changed.notify_all();
    };
    std::thread other([&] {
      // From the loop's first look at the engine: however late it starts,
      // its handlers are in place by then.
      for (int i = 0; i < 10000 && !f.engine.looked_at; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::duration<double>(kAt));
      // As the API lock does on release: it raises only once the loop's
      // thread has been taken for the waiter.
      if (c.event == kRaise) core::RaiseFrameWakeForOtherThreads();
      // Delivered to this thread: the handler runs here, not on the loop's.
      if (c.event == kSignal) {
        raise(SIGTERM);
        return;
      }
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return ticked || over; });
      if (over) return;
      changed.wait_for(lock, std::chrono::duration<double>(kQuietAfterTick), [&] { return over; });
      if (over) return;
      platform::RequestLoopEnd();
      core::RaiseFrameWakeForOtherThreads();
    });
    platform::LoopConfig config;
    config.realtime = true;
    config.max_seconds = kRunEnd;
    EXPECT_EQ(f.Run(config), 0);
    const double ran = SecondsSince(start);
    {
      std::lock_guard<std::mutex> lock(mutex);
      over = true;
      changed.notify_all();
    }
    other.join();
    core::WaitFrameWake(0);  // a raise the ended loop left is not the next case's

    EXPECT_EQ(f.ticks, c.ticks);
    for (double t : tick_times) {
      EXPECT_GE(t, kAt) << "a tick before anything fell due";
      EXPECT_LT(t, kOnlyAFaultReaches) << "the loop slept through the event";
    }
    EXPECT_GE(ran, kAt);
    EXPECT_LT(ran, kOnlyAFaultReaches) << "the loop was not ended by its event";
    if (c.event == kGravity) {
      EXPECT_EQ(accelerometer::SecondsToNextReading(), HUGE_VAL) << "the reading was not delivered";
    }
  }
  accelerometer::UseSilent();
}

}  // namespace
