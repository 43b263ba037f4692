// Test main for qm_add_test(... FORK_PER_CASE): every selected case runs in
// a fresh copy of the process, forked once the libraries are loaded and the
// static initialisers have run, so process-wide tables (handles, classes,
// events) still start fresh per case while the loader's and initialisers'
// work is paid once per program instead of once per case.
//
// The parent starts no thread and runs no test: it only lists the cases the
// GoogleTest flags select, forks one child per case (one at a time), waits
// for it and prints one result line per case, then a summary naming every
// case that failed or skipped (a skipped case is never counted as passed). A child fails its case by GoogleTest's verdict, by a
// sanitizer's report (the leak check runs at the child's exit as at any
// process's), by a crash or by running past QM_CASE_TIMEOUT seconds (300 by
// default, CI's limit for one test). The program exits 1 if any case failed
// or none was selected. Sanitizer options are read at the parent's start,
// so they must be in its environment, as CTest's test properties put them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A child's exit statuses of its own, beside GoogleTest's 0 and 1.
constexpr int kNoCaseRan = 90;
constexpr int kSkipped = 91;

// GoogleTest's pattern rule: '*' any run of characters, '?' one character.
bool GlobMatches(const char* pattern, const char* pattern_end, const char* name) {
  if (pattern == pattern_end) return *name == '\0';
  if (*pattern == '*') {
    for (const char* rest = name;; ++rest) {
      if (GlobMatches(pattern + 1, pattern_end, rest)) return true;
      if (*rest == '\0') return false;
    }
  }
  if (*name == '\0') return false;
  return (*pattern == '?' || *pattern == *name) && GlobMatches(pattern + 1, pattern_end, name + 1);
}

// Any of the ':'-separated patterns in [begin, end).
bool AnyPatternMatches(const std::string& patterns, const std::string& name) {
  size_t start = 0;
  while (true) {
    size_t colon = patterns.find(':', start);
    size_t stop = colon == std::string::npos ? patterns.size() : colon;
    if (GlobMatches(patterns.data() + start, patterns.data() + stop, name.c_str())) return true;
    if (colon == std::string::npos) return false;
    start = colon + 1;
  }
}

// The --gtest_filter rule: "POSITIVE[-NEGATIVE]", an empty positive part
// selecting everything.
bool Selected(const std::string& filter, const std::string& name) {
  const size_t dash = filter.find('-');
  std::string positive = filter.substr(0, dash);
  if (positive.empty()) positive = "*";
  if (!AnyPatternMatches(positive, name)) return false;
  return dash == std::string::npos || !AnyPatternMatches(filter.substr(dash + 1), name);
}

bool Disabled(const char* name) { return std::strncmp(name, "DISABLED_", 9) == 0; }

std::vector<std::string> SelectedCases() {
  const std::string filter = GTEST_FLAG_GET(filter);
  const bool with_disabled = GTEST_FLAG_GET(also_run_disabled_tests);
  std::vector<std::string> cases;
  const testing::UnitTest& all = *testing::UnitTest::GetInstance();
  for (int s = 0; s < all.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *all.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& info = *suite.GetTestInfo(t);
      if (!with_disabled && (Disabled(suite.name()) || Disabled(info.name()))) continue;
      std::string name = std::string(suite.name()) + "." + info.name();
      if (Selected(filter, name)) cases.push_back(name);
    }
  }
  return cases;
}

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Runs one case in this (child) process and ends it through exit(), so the
// sanitizers' exit-time checks run as after any test program.
[[noreturn]] void RunOneCase(const std::string& name) {
  GTEST_FLAG_SET(filter, name);
  int status = RUN_ALL_TESTS();
  const testing::UnitTest& all = *testing::UnitTest::GetInstance();
  if (all.test_to_run_count() != 1) {
    std::fprintf(stderr, "%s: the filter selected %d cases, not this one alone\n", name.c_str(),
                 all.test_to_run_count());
    status = kNoCaseRan;
  } else if (status == 0 && all.skipped_test_count() == 1) {
    status = kSkipped;
  }
  std::fflush(nullptr);
  std::exit(status);
}

struct Outcome {
  enum Kind { kPassed, kSkipped, kFailed } kind = kFailed;
  std::string what;  // "passed", "skipped" or why it failed
};

const char* Marker(Outcome::Kind kind) {
  switch (kind) {
    case Outcome::kPassed: return "CASE OK  ";
    case Outcome::kSkipped: return "CASE SKIP";
    case Outcome::kFailed: break;
  }
  return "CASE BAD ";
}

Outcome Describe(int wait_status, bool timed_out, double limit) {
  char text[160];
  if (timed_out) {
    std::snprintf(text, sizeof text, "still running after %g s (QM_CASE_TIMEOUT), killed", limit);
    return {Outcome::kFailed, text};
  }
  if (WIFSIGNALED(wait_status)) {
    const int sig = WTERMSIG(wait_status);
    std::snprintf(text, sizeof text, "crashed: signal %d (%s)", sig, strsignal(sig));
    return {Outcome::kFailed, text};
  }
  const int code = WEXITSTATUS(wait_status);
  if (code == 0) return {Outcome::kPassed, "passed"};
  if (code == kSkipped) return {Outcome::kSkipped, "skipped (its reason above)"};
  if (code == kNoCaseRan) return {Outcome::kFailed, "did not run (see above)"};
  std::snprintf(text, sizeof text, "failed: exit status %d (a failed check or a sanitizer's report above)", code);
  return {Outcome::kFailed, text};
}

// Waits for `child` for at most `limit` seconds (SIGCHLD is blocked in the
// parent, so sigtimedwait sleeps until a child ends). Past the limit the
// child's process group is killed.
int WaitFor(pid_t child, double limit, bool& timed_out) {
  const double deadline = Now() + limit;
  sigset_t chld;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  timed_out = false;
  while (true) {
    int status = 0;
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return status;
    if (done < 0 && errno != EINTR) {
      std::perror("waitpid");
      return -1;
    }
    const double left = deadline - Now();
    if (left <= 0) {
      timed_out = true;
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return status;
    }
    const double step = left < 1.0 ? left : 1.0;
    timespec wait_time{static_cast<time_t>(step), static_cast<long>((step - static_cast<time_t>(step)) * 1e9)};
    sigtimedwait(&chld, nullptr, &wait_time);
  }
}

double CaseTimeLimit() {
  const char* text = std::getenv("QM_CASE_TIMEOUT");
  const double limit = text ? std::atof(text) : 0;
  return limit > 0 ? limit : 300;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // A listing, and a death test's statement re-run in a program of its
  // own, run here as the plain main would run them.
  if (GTEST_FLAG_GET(list_tests) || !GTEST_FLAG_GET(internal_run_death_test).empty()) return RUN_ALL_TESTS();

  const std::vector<std::string> cases = SelectedCases();
  if (cases.empty()) {
    std::fprintf(stderr, "no case selected (filter \"%s\")\n", GTEST_FLAG_GET(filter).c_str());
    return 1;
  }
  const double limit = CaseTimeLimit();
  const pid_t parent = getpid();
  sigset_t chld, before;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  sigprocmask(SIG_BLOCK, &chld, &before);

  std::vector<std::string> failures, skips;
  for (const std::string& name : cases) {
    std::fflush(nullptr);  // nothing buffered may be printed twice
    const double start = Now();
    const pid_t child = fork();
    if (child < 0) {
      std::perror("fork");
      return 1;
    }
    if (child == 0) {
      sigprocmask(SIG_SETMASK, &before, nullptr);
      // Its own group, so a timeout takes the processes it started along;
      // and it ends with the parent (CTest's timeout kills the parent).
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(kNoCaseRan);
      RunOneCase(name);
    }
    setpgid(child, child);  // either side may get there first
    bool timed_out = false;
    const int status = WaitFor(child, limit, timed_out);
    const Outcome outcome = Describe(status, timed_out, limit);
    std::printf("[ %s] %s: %s (%.2f s, own process)\n", Marker(outcome.kind), name.c_str(), outcome.what.c_str(),
                Now() - start);
    if (outcome.kind == Outcome::kFailed) failures.push_back(name + ": " + outcome.what);
    if (outcome.kind == Outcome::kSkipped) skips.push_back(name);
  }

  std::printf("[==========] %zu of %zu cases passed, %zu skipped, each in a process of its own\n",
              cases.size() - failures.size() - skips.size(), cases.size(), skips.size());
  for (const std::string& skip : skips) std::printf("[ SKIP     ] %s\n", skip.c_str());
  for (const std::string& failure : failures) std::printf("[  FAILED  ] %s\n", failure.c_str());
  std::fflush(nullptr);
  // The parent ran no test and allocated little; each child already ran
  // the exit-time leak check over everything the start allocated, so the
  // parent skips its own (a fraction of a second a program).
  _exit(failures.empty() ? 0 : 1);
}
