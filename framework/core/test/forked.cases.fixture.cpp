// Cases with every outcome the per-case forking main must tell apart; run by
// forked.cases.test.cpp, never by CTest itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

// Process-wide state a case changes: each case must find it untouched.
int cases_seen_by_this_process = 0;

}  // namespace

TEST(Fresh, First) { EXPECT_EQ(++cases_seen_by_this_process, 1); }
TEST(Fresh, Second) { EXPECT_EQ(++cases_seen_by_this_process, 1); }

// A death test that re-runs the program for its statement: that run is
// the case's own, with its exit status as the statement left it.
TEST(FreshDeathTest, TheStatementsExitStatusIsSeen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(3), testing::ExitedWithCode(3), "");
}

TEST(Outcome, FailsACheck) { EXPECT_EQ(1 + 1, 3) << "deliberate failure"; }
TEST(Outcome, Aborts) { std::abort(); }
TEST(Outcome, DiesOfASignal) { std::raise(SIGKILL); }
TEST(Outcome, Leaks) {
  // Reachable from nowhere once the case returns.
  char* volatile block = new char[48];
  block[0] = 1;
  block = nullptr;
}
TEST(Outcome, Hangs) { pause(); }
// Stands for a case that cannot apply where it runs (as a check of a
// debug-build aid does in a release build): the runner must show it as
// skipped, counted neither as passed nor as failed.
TEST(Outcome, Skips) { GTEST_SKIP() << "deliberate skip"; }
TEST(Outcome, DISABLED_NeverSelected) { FAIL() << "a disabled case ran"; }
