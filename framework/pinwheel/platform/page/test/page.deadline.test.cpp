// The loader's one deadline per Start, on the monotonic clock: a server
// that never answers fails the page at the deadline even while the process
// clock is frozen (a headless run), and a chain of slow redirects fails at
// the one deadline instead of giving each hop one of its own. Between steps
// the test sleeps on the loader's wake sources as the run loop does, so a
// wait costs a few wake-ups, and no step outlives its budget. The servers
// are the test's own on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "framework/core/system/clock.h"
#include "framework/core/test/scripted.server.h"
#include "framework/generic/test/thread.cpu.clock.h"
#include "framework/pinwheel/platform/page/app/page.loader.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct LoadRun {
  double seconds = 0;        // from Start to the results
  double longest_step = 0;   // of one Step
  double cpu = 0;            // this thread's, steps and waits
  int wakeups = 0;           // sleeps on the wake sources that ended
};

// Steps the loader until it is done, sleeping on its wake sources between
// steps; a guard keeps a broken loader from hanging the test.
LoadRun Load(page::PageLoader& loader, const std::string& address) {
  LoadRun run;
  const Clock::time_point start = Clock::now();
  const double cpu0 = ThreadCpuSeconds();
  loader.Start({address});
  for (;;) {
    const Clock::time_point before = Clock::now();
    const bool done = loader.Step();
    run.longest_step = std::max(run.longest_step, SecondsSince(before));
    if (done || SecondsSince(start) > 30) break;
    std::vector<pollfd> fds;
    uint64_t due = UINT64_MAX;
    loader.WakeSources(&fds, &due);
    const uint64_t now = core::Clock::MonotonicMicroseconds();
    const uint64_t wait_ms = due == UINT64_MAX ? 1000 : due > now ? (due - now + 999) / 1000 : 0;
    poll(fds.data(), fds.size(), int(std::min<uint64_t>(wait_ms, 1000)));
    ++run.wakeups;
  }
  run.seconds = SecondsSince(start);
  run.cpu = ThreadCpuSeconds() - cpu0;
  return run;
}

// Holds each request without a byte of answer until the test ends (at most
// 10 s), then hangs up.
struct SilentServer {
  SilentServer()
      : server([this](const std::string&) {
          for (int i = 0; i < 1000 && !over; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          return test::Reply{};
        }) {}
  ~SilentServer() { over = true; }
  std::atomic<bool> over{false};
  test::ScriptedServer server;
};

TEST(PageDeadline, ASilentServerFailsAtTheDeadlineWhateverTheProcessClockDoes) {
  for (const bool frozen : {true, false}) {
    SCOPED_TRACE(frozen ? "the process clock frozen" : "the process clock running");
    if (frozen) core::Clock::Set(1700000000ull * 1000000ull);
    SilentServer silent;
    page::PageLoader loader(page::LoaderLimits{2u << 20, 0.5});
    const LoadRun run = Load(loader, "http://127.0.0.1:" + std::to_string(silent.server.Port()) + "/page.html");
    ASSERT_EQ(loader.Results().size(), 1u);
    EXPECT_FALSE(loader.Results()[0].ok);
    EXPECT_EQ(loader.Results()[0].error, "no answer within 0.5 s");
    EXPECT_GE(run.seconds, 0.5);
    EXPECT_LT(run.seconds, 5.0) << "the page outlived its deadline";
    // The budget is 5 ms; a step that waited for the server would take the
    // whole deadline, or the server's 10 s.
    EXPECT_LT(run.longest_step, 0.25);
    // The connect, the request sent, then sleep until the deadline; a loop
    // that polled would wake hundreds of times and spend its CPU doing so.
    EXPECT_LE(run.wakeups, 10);
    EXPECT_LT(run.cpu, 0.2);
    core::Clock::UseSystem();
  }
}

// Five redirects of 0.3 s each, then the page after 0.3 s more: 1.8 s in
// all, each hop well within 1 s. Against a deadline of 1 s the page fails at
// it; with 3 s it comes.
TEST(PageDeadline, ARedirectChainSharesThePagesOneDeadline) {
  test::ScriptedServer server([](const std::string& request) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t at = request.find("GET /hop");
    const int hop = at == std::string::npos ? 0 : request[at + 8] - '0';
    if (hop >= 1 && hop <= 5)
      return test::Reply{test::HttpResponse(302, "", "Location: /hop" + std::to_string(hop + 1) + "\r\n")};
    return test::Reply{test::HttpResponse(200, "<p>the end</p>", "Content-Type: text/html\r\n")};
  });
  const std::string first = "http://127.0.0.1:" + std::to_string(server.Port()) + "/hop1";
  const struct {
    double deadline;
    bool frozen;
    bool arrives;
  } cases[] = {{1, true, false}, {1, false, false}, {3, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.deadline) + " s, the process clock " + (c.frozen ? "frozen" : "running"));
    if (c.frozen) core::Clock::Set(1700000000ull * 1000000ull);
    page::PageLoader loader(page::LoaderLimits{2u << 20, c.deadline});
    const LoadRun run = Load(loader, first);
    const page::Fetched& result = loader.Results().at(0);
    if (c.arrives) {
      EXPECT_TRUE(result.ok) << result.error;
      EXPECT_EQ(result.body, "<p>the end</p>");
      EXPECT_EQ(result.address, "http://127.0.0.1:" + std::to_string(server.Port()) + "/hop6");
    } else {
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.error, "no answer within 1 s");
    }
    EXPECT_LT(run.longest_step, 0.25);
    core::Clock::UseSystem();
    // The server finishes the hop it was in before the next case asks.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
}

}  // namespace
