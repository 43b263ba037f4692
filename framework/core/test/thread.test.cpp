// Locks, auto-reset events and stepped worker threads.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "framework/core/system/frame.wake.h"
#include "framework/core/system/thread.h"
#include "framework/core/system/wait.deadline.h"

namespace {

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

TEST(EventSync, ZeroWaitReportsTheFlag) {
  core::EventSync e;
  EXPECT_FALSE(e.WaitMSec(0));
  e.Set();
  EXPECT_TRUE(e.WaitMSec(0));
  EXPECT_FALSE(e.WaitMSec(0)) << "the flag is cleared by the wait";
}

TEST(EventSync, TwoSetsReleaseOneWait) {
  core::EventSync e;
  e.Set();
  e.Set();
  e.Wait();  // returns at once
  std::atomic<bool> released{false};
  std::thread waiter([&] {
    e.Wait();
    released = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(released);
  e.Set();
  waiter.join();
  EXPECT_TRUE(released);
}

TEST(EventSync, TimedWaitCarriesNanosecondsIntoSeconds) {
  const struct {
    timeval now;
    unsigned ms;
    timespec deadline;
  } cases[] = {
      {{100, 0}, 999, {100, 999000000}},
      {{100, 500000}, 999, {101, 499000000}},  // ms and microseconds pass a second
      {{100, 999999}, 1, {101, 999000}},
      {{100, 1000}, 999, {101, 0}},  // exactly a second: carried, not 1,000,000,000 ns
      {{100, 250000}, 2750, {103, 0}},
  };
  for (const auto& c : cases) {
    const timespec got = core::WaitDeadline(c.now, c.ms);
    EXPECT_EQ(got.tv_sec, c.deadline.tv_sec) << c.now.tv_usec << " us + " << c.ms << " ms";
    EXPECT_EQ(got.tv_nsec, c.deadline.tv_nsec) << c.now.tv_usec << " us + " << c.ms << " ms";
  }
  // Waited for, half a second into a wall-clock second, where ms and
  // microseconds pass a second: a deadline refused for its nanoseconds
  // would end the wait at once (a busy machine only makes it later).
  struct timeval now;
  gettimeofday(&now, nullptr);
  long wait_us = (1500000 - now.tv_usec) % 1000000;
  std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
  core::EventSync e;
  auto start = Clock::now();
  EXPECT_FALSE(e.WaitMSec(999));
  EXPECT_GE(SecondsSince(start), 0.9);
}

TEST(EventSync, WaitSecTruncatesAndClampsNegative) {
  core::EventSync e;
  auto start = Clock::now();
  EXPECT_FALSE(e.WaitSec(-3.0));
  EXPECT_FALSE(e.WaitSec(0.0004));  // 0 ms
  // A negative wait not clamped wraps to weeks: a bound far above a busy
  // machine's delays still tells it.
  EXPECT_LT(SecondsSince(start), 10.0);
}

struct Counter {
  void Run() {
    runs++;
    if (block) gate.Wait();
  }
  std::atomic<int> runs{0};
  std::atomic<bool> block{false};
  core::EventSync gate;
};

// The frame driver's wake-up: a raise from another thread ends a long wait
// long before its time; a raise before the wait is kept for it, several
// count once, one after a taken raise wakes again, and nothing raised lets
// a short wait run out.
TEST(FrameWake, ARaiseFromAnotherThreadEndsTheWait) {
  while (core::WaitFrameWake(0)) {
  }
  EXPECT_FALSE(core::WaitFrameWake(0.01));
  core::RaiseFrameWake();
  core::RaiseFrameWake();
  EXPECT_TRUE(core::WaitFrameWake(0));
  EXPECT_FALSE(core::WaitFrameWake(0));
  for (int round = 0; round < 3; ++round) {
    core::RaiseFrameWake();
    EXPECT_TRUE(core::WaitFrameWake(0)) << "a raise after a taken one, round " << round;
  }
  const auto start = std::chrono::steady_clock::now();
  std::thread raiser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    core::RaiseFrameWake();
  });
  EXPECT_TRUE(core::WaitFrameWake(60.0));
  raiser.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50)) << "woken by the raise, not the timeout";
}

TEST(Thread, RunsOncePerStepAndFoldsStepsGivenWhileRunning) {
  Counter c;
  c.block = true;
  {
    core::Thread t;
    ASSERT_TRUE(t.Create(core::Thread::Proc(&c, &Counter::Run), 0, false, "Loading Thread"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(c.runs, 0) << "Create does not run the procedure";
    t.Step();
    while (c.runs < 1) std::this_thread::yield();
    t.Step();  // three steps while the procedure runs...
    t.Step();
    t.Step();
    c.block = false;
    c.gate.Set();
    while (c.runs < 2) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(c.runs, 2) << "...give exactly one more run";
  }
  EXPECT_EQ(c.runs, 2);
}

TEST(Thread, DestroyingAnUncreatedThreadIsANoOp) {
  auto start = Clock::now();
  { core::Thread t; }
  EXPECT_LT(SecondsSince(start), 10.0) << "it waited for a thread that was never made";
}

struct NameProbe {
  void Run() {
    seen = core::Thread::GetThreadName(core::Thread::GetCurrentThread());
    done.Set();
  }
  std::string seen;
  core::EventSync done;
};

TEST(Thread, Names) {
  unsigned id = core::Thread::GetCurrentThread();
  EXPECT_NE(id, 0u);
  EXPECT_EQ(core::Thread::GetThreadName(id), "");
  EXPECT_EQ(core::Thread::SetCurrentThreadName("First"), id);
  core::Thread::SetCurrentThreadName("Main Thread");
  EXPECT_EQ(core::Thread::GetThreadName(id), "Main Thread");

  NameProbe probe;
  {
    core::Thread t;
    t.Create(core::Thread::Proc(&probe, &NameProbe::Run), 0, false, "Http Thread");
    t.Step();
    probe.done.Wait();
  }
  EXPECT_EQ(probe.seen, "Http Thread");

  unsigned other = 0;
  std::thread([&] { other = core::Thread::GetCurrentThread(); }).join();
  EXPECT_NE(other, id);
  EXPECT_EQ(core::Thread::GetThreadName(other), "");
}

TEST(Mutex, SerialisesTwoThreads) {
  core::Mutex m(4096);
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 100000; ++i) {
      core::AutoMutex lock(m);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 200000);
}

}  // namespace
