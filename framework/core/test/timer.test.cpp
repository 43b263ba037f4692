// Laps and the settable clock: no test here sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/core/system/clock.h"
#include "framework/core/system/timer.h"

namespace Clock = core::Clock;
using core::Timer;

namespace {

TEST(Timer, LapsResetWhenTheirTotalPassesThePeriod) {
  Timer timer(1.0);
  struct Step {
    double t;
    bool reset;
    double lap, count, total;
  } steps[] = {
      {0.4, false, 0.4, 1, 0.4},
      {0.8, false, 0.4, 2, 0.8},
      {1.2, true, 0.0, 0, 0.0},  // total 1.2 > 1.0: everything back to 0
      {1.6, false, 0.4, 1, 0.4},
  };
  // Each lap is the step's time less the previous one: 0.8 - 0.4 gives lap 0.4, count 2, total
  // 0.8. At 1.2 the total would pass the period of 1.0, so NewLap returns true and the statistics
  // go back to 0.
  for (const Step& s : steps) {
    EXPECT_EQ(timer.NewLap(s.t), s.reset) << s.t;
    const core::Lap& l = timer.GetLap();
    EXPECT_DOUBLE_EQ(l.lap, s.lap) << s.t;
    EXPECT_EQ(l.count, s.count) << s.t;
    EXPECT_DOUBLE_EQ(l.total, s.total) << s.t;
    // The last time survives a reset; without that the step at 1.6 would measure 1.6 instead of
    // 0.4 from 1.2.
    EXPECT_EQ(l.last, s.t);
    if (s.reset) {
      EXPECT_EQ(l.min, 0.0);
      EXPECT_EQ(l.max, 0.0);
    }
  }
}

TEST(Timer, PeriodZeroNeverResetsAndMinStartsFromZero) {
  Timer timer(0);
  double t = 0;
  // The laps grow from 0.1 to 5.0 and add up to 127.5, so a period of 0 must mean no limit, not a
  // limit passed at once.
  for (int i = 1; i <= 50; ++i) {
    t += 0.1 * i;
    EXPECT_FALSE(timer.NewLap(t));
  }
  EXPECT_EQ(timer.GetLap().count, 50);
  EXPECT_EQ(timer.GetLap().min, 0.0);  // every lap positive
  EXPECT_DOUBLE_EQ(timer.GetLap().max, 5.0);
  timer.NewLap(t - 1.0);  // a negative lap does become the minimum
  EXPECT_DOUBLE_EQ(timer.GetLap().min, -1.0);
}

TEST(Timer, ReadsTheSettableClock) {
  Clock::Set(1000000);
  // Holds only while nothing in this process has called Initialize.
  EXPECT_EQ(Timer::Time(), 0.0);  // no tick length before Initialize
  Timer::Initialize();
  EXPECT_DOUBLE_EQ(Timer::Time(), 1.0);
  Clock::Set(1234567890123456ull);
  EXPECT_DOUBLE_EQ(Timer::Time(), 1234567890.123456);

  Timer timer(0);
  EXPECT_DOUBLE_EQ(timer.Start(), 1234567890.123456);
  Clock::Advance(40000);  // one 25 Hz frame
  EXPECT_FALSE(timer.NewLap());
  // Near 1.2e9 seconds neighbouring doubles lie about 2.4e-7 apart, so the difference of two times
  // is 0.04 only to that precision.
  EXPECT_NEAR(timer.GetLap().lap, 0.04, 1e-6);
  Timer::StartNewFrame();
  EXPECT_DOUBLE_EQ(Timer::frame_begin, Timer::Time());

  Clock::UseSystem();
  EXPECT_FALSE(Clock::IsSet());
  EXPECT_GT(Timer::Time(), 1.7e9);  // the real wall clock again
}

TEST(ClockThreaded, ReadersSeeEveryAdvanceInOrder) {
  Clock::Set(0);
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  std::atomic<int> backwards{0};
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      uint64_t last = 0;
      while (!done.load()) {
        uint64_t now = Clock::NowMicroseconds();
        // Each reader compares with its own previous reading only, starting from 0.
        if (now < last) ++backwards;
        last = now;
      }
    });
  }
  for (int i = 0; i < 10000; ++i) Clock::Advance(1);
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(backwards.load(), 0);
  EXPECT_EQ(Clock::NowMicroseconds(), 10000u);
}

}  // namespace
