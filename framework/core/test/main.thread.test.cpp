// Entries only the main thread may call check it in debug builds: the thread
// that ran the core's Initialize passes, any other thread stops the process
// with a fatal assertion naming the check.
#include <gtest/gtest.h>

#include <thread>

#include "framework/core/core.h"
#include "framework/core/system/main.thread.h"
#include "framework/core/system/thread.h"

namespace {

void Guarded() { QM_ASSERT_MAIN_THREAD(); }

class MainThreadDeathTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { core::Initialize(0); }
};

TEST_F(MainThreadDeathTest, TheInitialisingThreadIsTheMainThread) {
  EXPECT_EQ(core::MainThread(), core::Thread::GetCurrentThread());
  Guarded();  // returns
  unsigned seen = 0;
  std::thread other([&seen] { seen = core::Thread::GetCurrentThread(); });
  other.join();
  EXPECT_NE(seen, core::MainThread());
}

#ifndef NDEBUG
TEST_F(MainThreadDeathTest, AnotherThreadStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::thread other(&Guarded);
        other.join();
      },
      "fatal assertion \"called on the main thread\"");
}
#endif

}  // namespace
