// A tick's network work is bounded by its time whatever the sockets hold:
// the loader reads a piece at a time and looks at its bounds between them,
// so a page far past the body bound is refused within a read of it however
// long a step may take (one step never swallows megabytes), and a page of
// large pictures, fetched side by side and handed to the worker, holds no
// tick of the view for long in the main thread's CPU time (what a tick did,
// not how long a busy machine kept it from running). The servers are the
// test's own on loopback; the view is ticked as the frame loop ticks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "framework/core/system/clock.h"
#include "framework/core/test/scripted.server.h"
#include "framework/generic/test/thread.cpu.clock.h"
#include "framework/pinwheel/platform/page/app/page.loader.h"
#include "framework/pinwheel/platform/page/app/page.view.h"
#include "framework/pinwheel/platform/page/shared/page.sanitized.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"
#include "framework/pinwheel/platform/page/test/picture.fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A 5 MB page whose end only the closing connection tells: the loader
// counts it as it comes.
std::string UndelimitedPage() {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" + std::string(5000000, 'x');
}

TEST(PageStepWork, ALoaderRefusesAPagePastItsBoundWithinAReadOfItHoweverLongItsStepsMayTake) {
  test::ScriptedServer server([](const std::string&) { return test::Reply{UndelimitedPage()}; });
  ASSERT_NE(server.Port(), 0u);
  page::PageLoader loader;
  loader.Start({"http://127.0.0.1:" + std::to_string(server.Port()) + "/big.html"});
  // Steps of a whole second each, a tick apart as the frame loop steps a
  // page showing: meanwhile the server fills the socket, whose buffer grows
  // as it is read. Time never ends a step here: what it reads is ready.
  size_t all = 0;
  int steps = 0;
  const Clock::time_point start = Clock::now();
  for (; SecondsSince(start) < 30; ++steps) {
    const bool done = loader.Step(1.0);
    all += loader.StepBytes();
    if (done) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf("%d steps, %zu bytes received in all\n", steps, all);
  ASSERT_FALSE(loader.Busy());
  const page::Fetched& result = loader.Results().front();
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("larger than 2 MiB"), std::string::npos) << result.error;
  // Past the bound by its header and a read at most.
  EXPECT_GT(all, size_t(2u << 20));
  EXPECT_LE(all, size_t(2u << 20) + page::kReceiveBytesPerRead + 1024);
}

// A page of `count` pictures of 2 MiB, each answered at once.
struct PicturesServer {
  explicit PicturesServer(int count)
      : picture(pagetest::PaddedPng(pagetest::ZeroPng(8, 8), 2u << 20)),
        server([this](const std::string& request) { return Serve(request); }) {
    page = "<p>pictures</p>";
    for (int i = 0; i < count; ++i) page += "<img src=\"p" + std::to_string(i) + ".png\" width=40 height=40>";
  }
  test::Reply Serve(const std::string& request) {
    if (request.compare(0, 10, "GET /page ") == 0)
      return {test::HttpResponse(200, page, "Content-Type: text/html\r\n")};
    return {test::HttpResponse(200, picture, "Content-Type: image/png\r\n")};
  }
  std::string page;
  const std::string picture;
  test::ScriptedServer server;
};

TEST(PageStepWork, NoTickOfAPageOfLargePicturesTakesLongInTheMainThreadsCpuTime) {
  constexpr int kPictures = 16;
  // The longest tick's work allowed, in this thread's CPU time: a few
  // budgets' worth of copying into fresh memory in a sanitized build, on a
  // loaded machine (30 to 77 ms seen with the address checker; the thread
  // checker's copies cost more). Receiving every socket's bytes in one tick
  // took 210 to 450 ms with the address checker.
#ifdef QM_PAGE_THREAD_CHECKED
  constexpr double kLongestTickSeconds = 0.3;
#else
  constexpr double kLongestTickSeconds = 0.12;
#endif
  PicturesServer pictures(kPictures);
  ASSERT_NE(pictures.server.Port(), 0u);
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                      pagetest::AmpleLoaderLimits(), pagetest::AmpleWorkerOptions());
  view.Open("http://127.0.0.1:" + std::to_string(pictures.server.Port()) + "/page");
  double longest = 0;
  int ticks = 0;
  const Clock::time_point start = Clock::now();
  while (SecondsSince(start) < 120) {
    const double before = ThreadCpuSeconds();
    view.Tick();
    longest = std::max(longest, ThreadCpuSeconds() - before);
    ++ticks;
    if (!view.Busy()) break;
    pagetest::WaitForWork(view);
  }
  std::printf("%d ticks in %.1f s, the longest %.1f ms of CPU\n", ticks, SecondsSince(start), longest * 1e3);
  ASSERT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
  EXPECT_FALSE(view.Busy());
  EXPECT_EQ(view.Note(), "");
  EXPECT_EQ(view.HeldPictureBytes(), 0u);
  // Every picture came to the server's side: none was left out.
  EXPECT_EQ(pictures.server.Connections(), kPictures + 1);
  EXPECT_LT(longest, kLongestTickSeconds);
}

}  // namespace
