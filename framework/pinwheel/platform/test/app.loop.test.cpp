// The run loop headless on the settable clock, against a recording engine:
// ticks of exactly 0.04 s; the script's end, "quit", a signal, the tick
// limit and a settled start end it in order; a failing script gives 1. In
// real time: on a 25 Hz grid while anything is wanted, not at all while
// nothing is.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "framework/core/system/clock.h"
#include "framework/pinwheel/platform/test/loop.fixture.h"

namespace {

using namespace platform;
using platformtest::Fixture;

TEST(AppLoop, HeadlessTicksAdvanceTheSettableClockByExactlyOneTick) {
  core::Clock::Set(1000000);
  Fixture f("wait 9");
  EXPECT_EQ(f.Run({false, false, 0, false}), 0);
  // Nine ticks waited, the tenth ran the script's end.
  EXPECT_EQ(f.ticks, 10);
  EXPECT_EQ(core::Clock::NowMicroseconds(), 1000000u + 10 * 40000u);
  core::Clock::UseSystem();
}

TEST(AppLoop, EveryWayToEnd) {
  const struct {
    const char* what;
    const char* script;
    int raise_at;
    long max_ticks;
    int settle_after;
    int status;
    long ticks;
  } cases[] = {
      {"quit", "wait 3\nquit\nwait 100", 0, 0, 1 << 30, 0, 4},
      {"the script's end", "wait 2\nkey info\nwait 100", 0, 0, 1 << 30, 0, 103},
      {"SIGTERM", "wait 100", 5, 0, 1 << 30, 0, 5},
      {"the tick limit", "wait 100", 0, 7, 1 << 30, 0, 7},
      {"settled without a script", "", 0, 0, 12, 0, 12},
      {"a failing script", "wait 2\nnmea", 0, 0, 1 << 30, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(c.script);
    f.engine.raise_at = c.raise_at;
    f.host.settle_after = c.settle_after;
    EXPECT_EQ(f.Run({false, false, c.max_ticks, *c.script == 0}), c.status);
    EXPECT_EQ(f.ticks, c.ticks);
  }
  // Signals are the loop's only while it runs.
  struct sigaction now = {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// In real time the loop ticks on a grid of 40 ms deadlines from its start,
// skipping (and counting) those a busy machine made it miss, while
// anything is wanted: 50 ticks, the deadlines they and the skipped ones
// stand for spanning the time between the first and the last, so neither
// faster nor slower than 25 Hz however loaded the machine. Settled, it
// ticks not once in 0.6 s (nothing is due).
TEST(AppLoop, RealTimeTicksAt25HzOnlyWhileSomethingIsWanted) {
  const struct {
    const char* what;
    bool frame_wanted;
    bool timer;
    const char* script;
    bool replay;
    bool busy;  // 25 Hz expected
  } cases[] = {
      {"a frame wanted", true, true, "", false, true},
      {"settled", false, true, "", false, false},
      {"settled, the timer stopped", true, false, "", false, false},
      {"a script running", false, true, "wait 100", false, true},
      {"a receiver log replayed", false, true, "", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(c.script);
    f.engine.wanted = c.frame_wanted;
    if (!c.timer) f.delegate.ResignActive();
    if (c.replay) f.location.SetTrack(std::vector<Fix>(100, Fix{5.3, 52.8}), false);
    std::vector<uint64_t> ticked;
    f.host.after_tick = [&] { ticked.push_back(core::Clock::MonotonicMicroseconds()); };
    LoopConfig config;
    config.realtime = true;
    if (c.busy) {
      config.max_ticks = 50;
    } else {
      config.max_seconds = 0.6;
    }
    EXPECT_EQ(f.Run(config), 0);
    if (!c.busy) {
      EXPECT_EQ(f.ticks, 0);
      continue;
    }
    ASSERT_EQ(f.ticks, 50);
    ASSERT_EQ(ticked.size(), 50u);
    // Each tick is seen after it ran, late by however long the machine kept
    // the test from running, and starts up to a deadline late: a slack of
    // three deadlines (a loop at 12.5 or 50 Hz is 25 or more off).
    const double deadlines = double(f.ticks - 1 + f.skipped);
    const double spanned = double(ticked.back() - ticked.front()) / 40000.0;
    EXPECT_NEAR(spanned, deadlines, 3.0) << f.skipped << " skipped";
  }
  core::Clock::UseSystem();
}

}  // namespace
