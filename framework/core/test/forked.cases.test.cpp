// The per-case forking test main (forked.cases.main.cpp) on a fixture whose
// cases pass, fail, crash, leak, hang and skip: each case runs in a fresh
// copy of the process, each is named with its outcome, any failure fails the
// program, and the summary names every failed and every skipped case.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "framework/core/test/test.peer.h"
#include "framework/generic/sanitizer.h"

namespace {

struct FixtureRun {
  std::string output;
  int exit_status = -1;
};

// The fixture's output for a failure message. Its skipped case prints
// GoogleTest's skip marker, which CTest would take for this test skipping.
std::string Shown(std::string output) {
  for (size_t at; (at = output.find("SKIPPED")) != std::string::npos;) output.replace(at, 7, "skipped");
  return output;
}

// Only the hanging case is run with the short limit: a case that ends has
// minutes, so a busy machine never turns its pass into a time-out.
FixtureRun RunFixture(const std::string& filter, int case_timeout_seconds = 240) {
  FixtureRun run;
  int status = -1;
  run.output = test::RunPeer("QM_CASE_TIMEOUT=" + std::to_string(case_timeout_seconds) + " " QM_FORKED_FIXTURE
                                 " --gtest_filter='" + filter + "'",
                             status);
  if (status != -1 && WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  return run;
}

TEST(ForkedCases, EachCaseIsNamedWithItsOutcomeAndAnyFailureFailsTheProgram) {
  FixtureRun run = RunFixture("*-Outcome.Hangs");
  EXPECT_EQ(run.exit_status, 1) << Shown(run.output);
  const FixtureRun hang = RunFixture("Outcome.Hangs", 2);
  EXPECT_EQ(hang.exit_status, 1) << Shown(hang.output);
  run.output += hang.output;
  struct Row {
    const char* name;
    const char* result_line;  // the parent's line for the case
    bool listed_as_failed;
  };
  const Row rows[] = {
      {"Fresh.First", "[ CASE OK  ] Fresh.First: passed", false},
      {"Fresh.Second", "[ CASE OK  ] Fresh.Second: passed", false},
      {"FreshDeathTest.TheStatementsExitStatusIsSeen", "[ CASE OK  ] FreshDeathTest.TheStatementsExitStatusIsSeen: passed",
       false},
      {"Outcome.FailsACheck", "[ CASE BAD ] Outcome.FailsACheck: failed: exit status 1", true},
      {"Outcome.Aborts", "[ CASE BAD ] Outcome.Aborts: crashed: signal 6", true},
      {"Outcome.DiesOfASignal", "[ CASE BAD ] Outcome.DiesOfASignal: crashed: signal 9", true},
#if defined(QM_ADDRESS_SANITIZER)
      {"Outcome.Leaks", "[ CASE BAD ] Outcome.Leaks: failed: exit status", true},
#endif
      {"Outcome.Hangs", "[ CASE BAD ] Outcome.Hangs: still running after 2 s", true},
      {"Outcome.Skips", "[ CASE SKIP] Outcome.Skips: skipped", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_NE(run.output.find(row.result_line), std::string::npos) << Shown(run.output);
    const std::string summary_line = std::string("[  FAILED  ] ") + row.name + ": ";
    EXPECT_EQ(run.output.find(summary_line) != std::string::npos, row.listed_as_failed) << Shown(run.output);
  }
  // A skip is named in the summary, never counted as a pass.
  EXPECT_NE(run.output.find("[ SKIP     ] Outcome.Skips"), std::string::npos) << Shown(run.output);
  // The failure's own report is there, next to the name.
  EXPECT_NE(run.output.find("deliberate failure"), std::string::npos);
#if defined(QM_ADDRESS_SANITIZER)
  EXPECT_NE(run.output.find("LeakSanitizer: detected memory leaks"), std::string::npos);
#endif
  EXPECT_EQ(run.output.find("NeverSelected"), std::string::npos) << "disabled cases stay out";
}

TEST(ForkedCases, TheFilterSelectsTheCasesAndSelectingNoneFails) {
  struct Row {
    const char* filter;
    int exit_status;
    const char* summary;
  };
  const Row rows[] = {
      {"Fresh.*", 0, "2 of 2 cases passed, 0 skipped"},
      {"*-Outcome.*", 0, "3 of 3 cases passed, 0 skipped"},
      {"Fresh.First:Outcome.Skips", 0, "1 of 2 cases passed, 1 skipped"},
      {"Fresh.Fir?t:Outcome.FailsACheck", 1, "1 of 2 cases passed, 0 skipped"},
      {"Nothing.*", 1, "no case selected"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.filter);
    const FixtureRun run = RunFixture(row.filter);
    EXPECT_EQ(run.exit_status, row.exit_status) << Shown(run.output);
    EXPECT_NE(run.output.find(row.summary), std::string::npos) << Shown(run.output);
  }
}

}  // namespace
