// A shown screen that waits (a page loading) is a thing the run loop sleeps
// on, not a reason to tick at 25 Hz: the loop ticks when the screen's wake
// source is ready or its due time comes. A busy screen that names nothing
// is ticked at every deadline as before. Headless, each tick first sleeps on
// the sources until one is ready, and not at all while one is. The event is
// a timerfd, so no other thread is needed.
#include <gtest/gtest.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/system/clock.h"
#include "framework/pinwheel/platform/screen.host.h"
#include "framework/pinwheel/platform/test/loop.fixture.h"
#include "framework/pinwheel/platform/view.change.h"

namespace {

using namespace platform;
using platformtest::Fixture;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// kNow: a due time that has come, read from the clock each time the screen
// is asked, as a load names a step it can take at once (a request not begun
// yet); always later than the loop's own reading before it asked.
enum class Source { kDescriptor, kDueTime, kNothing, kNow };

// Busy until its event has come; it reads a ready descriptor only when told,
// so a source that stays ready can be tried too.
struct WaitingScreen : Screen {
  WaitingScreen(Source source, double at_seconds, bool consume) : source(source), consume(consume) {
    fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec when = {};
    when.it_value.tv_sec = time_t(at_seconds);
    when.it_value.tv_nsec = long((at_seconds - double(when.it_value.tv_sec)) * 1e9) + 1;
    if (source == Source::kDescriptor) timerfd_settime(fd, 0, &when, nullptr);
    due = core::Clock::MonotonicMicroseconds() + uint64_t(at_seconds * 1e6);
  }
  ~WaitingScreen() override { close(fd); }
  void Draw(ScreenCanvas&) override {}
  bool Busy() const override { return busy; }
  void WakeSources(std::vector<pollfd>* fds, uint64_t* due_us) const override {
    if (source == Source::kDescriptor) fds->push_back({fd, POLLIN, 0});
    if (source == Source::kDueTime && due < *due_us) *due_us = due;
    if (source == Source::kNow) {
      const uint64_t asked = core::Clock::MonotonicMicroseconds();
      uint64_t now;
      while ((now = core::Clock::MonotonicMicroseconds()) == asked) {
      }
      *due_us = std::min(*due_us, now);
    }
  }
  bool Tick() override {
    ++ticks;
    if (changes) return true;
    bool came = core::Clock::MonotonicMicroseconds() >= due;
    // Its drawing tick overruns the 40 ms deadline, as a draw may on a slow
    // machine; the next tick takes the step.
    if (source == Source::kNow) {
      if (ticks == 1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      came = ticks > 1;
    }
    if (source == Source::kDescriptor) {
      pollfd p = {fd, POLLIN, 0};
      came = poll(&p, 1, 0) == 1;
      uint64_t expirations;
      if (came && consume) (void)read(fd, &expirations, sizeof expirations);
    }
    if (!came || !busy || !consume) return false;
    busy = false;
    seen_at_tick = ticks;
    return true;
  }
  Source source;
  bool consume;
  int fd;
  uint64_t due;
  bool busy = true;
  bool changes = false;  // every step changes the picture, the source left as it is
  int ticks = 0, seen_at_tick = 0;
};

struct ScreenBench {
  ScreenBench(Source source, double at_seconds, bool consume = true, const std::string& script = "")
      : f(script), screen(source, at_seconds, consume) {
    screens.Register(kWebView, &screen);
    f.delegate.AttachScreens(&screens, [](Toolbar&) {});
    f.delegate.ChangeToView(kWebView, kGlobeView);
  }
  Fixture f;
  ScreenHost screens{nullptr};
  WaitingScreen screen;
};

// Each case's event comes at 0.25 s, and the tick that sees it ends the
// run; a loop that slept through it would run to its end at 10 s, the
// screen still waiting. The first tick draws the screen just shown.
TEST(AppLoopSources, ARealTimeLoopSleepsOnAWaitingScreenUntilItsSourceOrDueTime) {
  const double kAt = 0.25, kRunEnd = 10.0;
  const struct {
    const char* what;
    Source source;
    bool every_deadline;  // else: the drawing tick and the event's
  } cases[] = {
      {"a descriptor", Source::kDescriptor, false},
      {"a due time", Source::kDueTime, false},
      {"no source named", Source::kNothing, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Clock::time_point start = Clock::now();
    ScreenBench bench(c.source, kAt);
    std::vector<double> tick_times;
    bench.f.host.after_tick = [&] {
      tick_times.push_back(SecondsSince(start));
      if (!bench.screen.busy) platform::RequestLoopEnd();
    };
    LoopConfig config;
    config.realtime = true;
    config.max_seconds = kRunEnd;
    EXPECT_EQ(bench.f.Run(config), 0);
    EXPECT_FALSE(bench.screen.busy) << "the screen never saw its event";
    if (c.every_deadline) {
      // About six deadlines before the event.
      EXPECT_GE(bench.screen.seen_at_tick, 3);
      continue;
    }
    // The drawing tick and the event's: the loop slept between them.
    ASSERT_EQ(tick_times.size(), 2u);
    EXPECT_EQ(bench.screen.seen_at_tick, 2);
    EXPECT_GE(tick_times[1], kAt);
  }
  core::Clock::UseSystem();
}

// A screen whose wake source says "now" after a step that overran its
// deadline is stepped at once (a turn between ticks): the loop once
// compared the source's time with its own earlier reading and never found
// it come, polling until some input (a key) woke it. Ended from its next
// tick; a loop that never steps it again runs until its end, the screen
// still waiting.
TEST(AppLoopSources, ARealTimeLoopTicksForADueTimeThatHasCome) {
  ScreenBench bench(Source::kNow, 0);
  bench.f.host.after_tick = [&] {
    if (!bench.screen.busy) platform::RequestLoopEnd();
  };
  LoopConfig config;
  config.realtime = true;
  config.max_seconds = 10;
  EXPECT_EQ(bench.f.Run(config), 0);
  EXPECT_FALSE(bench.screen.busy) << "the loop never ticked for the due time";
  EXPECT_EQ(bench.screen.seen_at_tick, 2);
  EXPECT_LE(bench.f.ticks, 2) << "the loop did not end at the tick after the step that saw it";
  core::Clock::UseSystem();
}

// A ready source is a step of the screen's load, ticked for at once rather
// than at the next 40 ms deadline (a page's pictures come one after the
// other, each a step), yet no more often than the loop's step floor: a
// source left ready ticks the screen past 25 Hz and no faster than the
// floor allows. Counted over 2 s: a loop on the deadlines reaches 51 ticks,
// the floor 502; a loaded machine only brings the count down towards 51.
TEST(AppLoopSources, ARealTimeLoopTicksAtOnceForAReadySourceButNotFasterThanItsFloor) {
  const double kRun = 2.0;
  ScreenBench bench(Source::kDescriptor, 1e-6, false);
  LoopConfig config;
  config.realtime = true;
  config.max_seconds = kRun;
  EXPECT_EQ(bench.f.Run(config), 0);
  EXPECT_GT(bench.screen.ticks, int(kRun / 0.04) + 2) << "the ready source was ticked for only at the deadlines";
  EXPECT_LE(bench.screen.ticks, int(kRun * 1e6 / 4000) + 2) << "ticks came faster than the step floor";
  core::Clock::UseSystem();
}

// A screen whose bytes keep coming (its source left ready, each step
// changing its picture) is stepped between ticks while a script runs (one
// waiting its ticks, which the steps do not advance), and drawn only at the
// ticks: 2 s make at most 51 frames and ticks however many steps, where a
// loop whose steps drew drew at each, and one that took none while a script
// ran took 51.
TEST(AppLoopSources, AScreensStepsBetweenTicksRunWithAScriptAndDrawNothing) {
  const double kRun = 2.0;
  ScreenBench bench(Source::kDescriptor, 1e-6, false, "wait 1000\n");
  bench.screen.changes = true;
  LoopConfig config;
  config.realtime = true;
  config.max_seconds = kRun;
  EXPECT_EQ(bench.f.Run(config), 0);
  const int most = int(kRun / 0.04) + 2;
  EXPECT_GT(bench.screen.ticks, most) << "the screen was stepped only at the ticks";
  EXPECT_GT(bench.f.turns, 0);
  EXPECT_LE(bench.f.ticks, most);
  EXPECT_LE(bench.screens.Frames(), unsigned(most)) << "the screen was drawn between ticks";
  EXPECT_FALSE(bench.f.script->Done()) << "the steps advanced the script's ticks";
  core::Clock::UseSystem();
}

TEST(AppLoopSources, AHeadlessTickSleepsOnAWaitingScreenUntilItsSourceIsReady) {
  core::Clock::Set(1000000);
  {
    // Not ready: the tick after the drawing one waits for the event at
    // 0.25 s and sees it (a loop that did not wait would tick thousands of
    // times meanwhile); the settable clock still moves by exactly one tick.
    // Timed from before the bench, whose screen's timer starts with it.
    const Clock::time_point start = Clock::now();
    ScreenBench bench(Source::kDescriptor, 0.25);
    EXPECT_EQ(bench.f.Run({false, false, 100, false}), 0);
    EXPECT_EQ(bench.screen.seen_at_tick, 2);
    EXPECT_GE(SecondsSince(start), 0.25);
    EXPECT_EQ(core::Clock::NowMicroseconds(), 1000000u + 100 * 40000u);
  }
  {
    // Ready and left so: no wait at all (a wait of one tick's length each
    // would take 8 s).
    ScreenBench bench(Source::kDescriptor, 1e-6, false);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(bench.f.Run({false, false, 200, false}), 0);
    EXPECT_TRUE(bench.screen.busy);
    EXPECT_LT(SecondsSince(start), 4.0);
  }
  core::Clock::UseSystem();
}

}  // namespace
