// The shown web view costs nothing while its page is idle, and still ends
// a worker that spins then: the real-time loop, asleep while nothing is
// wanted, never wakes for a calm worker (no tick, no turn, no frame in 10
// s), and the kernel's alarm on the worker's CPU clock wakes it for one
// that blocks SIGXCPU and spins once its page is drawn (the test build's):
// it is ended soon past its idle bound, and the page stays shown. nginx is
// a test peer: missing, the test fails.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/system/clock.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/nginx.peer.h"
#include "framework/pinwheel/platform/screen.host.h"
#include "framework/pinwheel/platform/test/loop.fixture.h"
#include "framework/pinwheel/platform/test/web.screen.fixture.h"
#include "framework/pinwheel/platform/view.change.h"

namespace {

using webtest::ProcessCpuSeconds;
using webtest::TickUntilLoaded;
using WebScreensIdle = webtest::ScreenTest;

platform::LoopConfig RealTimeFor(double seconds) {
  platform::LoopConfig config;
  config.realtime = true;
  config.max_seconds = seconds;
  return config;
}

TEST_F(WebScreensIdle, TheSleepingLoopNeverWakesForACalmWorkerAndEndsASpinningOne) {
  test::NginxPeer nginx;
  ASSERT_TRUE(nginx.Start());
  filetest::WriteFile(nginx.www() + "/calm.html", "<p>a calm page</p>");
  filetest::WriteFile(nginx.www() + "/spin.html", "<!-- probe: spin once drawn --><p>a page</p>");
  const std::string host = "http://127.0.0.1:" + std::to_string(nginx.port());
  page::WorkerOptions options;
  options.program = page::DefaultWorkerProgram() + "_probe";
  platform::WebScreen probed{&web, page::Stylesheet{filetest::ReadFile(QM_PAGE_STYLESHEET)}, &fonts,
                             page::LoaderLimits{2u << 20, 60}, options};
  platformtest::Fixture f;
  platform::ScreenHost screens{nullptr};
  screens.Register(platform::kWebView, &probed);
  f.delegate.AttachScreens(&screens, [](platform::Toolbar&) {});

  // A page shown, its worker idle and well behaved: the tick that draws the
  // view just shown, and nothing more.
  web.OpenArticle(host + "/calm.html");
  TickUntilLoaded(probed);
  ASSERT_EQ(probed.Page().State(), page::PageView::Shown::kPage) << probed.Page().Error();
  const pid_t calm = probed.Page().WorkerPid();
  ASSERT_GT(calm, 0);
  f.delegate.ChangeToView(platform::kWebView, platform::kGlobeView);
  const double kCalmSeconds = 10;
  EXPECT_EQ(f.Run(RealTimeFor(kCalmSeconds)), 0);
  EXPECT_EQ(screens.Frames(), 1u) << "the idle page was drawn again with nothing changed";
  EXPECT_EQ(f.ticks, 1) << "the loop woke for the idle page";
  EXPECT_EQ(f.turns, 0) << "the idle page's work was turned with nothing to do";
  EXPECT_EQ(probed.Page().WorkerPid(), calm);

  // Its next page makes the worker spin: it is ended within a few seconds
  // of CPU time past going idle, though nothing but its alarm wakes the
  // loop. Run a couple of seconds at a time until it is ended or has spun
  // well past that, so a loaded machine only makes it slower.
  web.OpenArticle(host + "/spin.html");
  TickUntilLoaded(probed);
  ASSERT_EQ(probed.Page().State(), page::PageView::Shown::kPage) << probed.Page().Error();
  const pid_t spinning = probed.Page().WorkerPid();
  ASSERT_EQ(spinning, calm);
  bool gone = false;
  const double idle_cpu = ProcessCpuSeconds(spinning, &gone);
  double cpu = idle_cpu;
  // Read at every tick, the one that ends it too (a zombie keeps its times).
  f.host.after_tick = [&] {
    bool ended = false;
    const double now = ProcessCpuSeconds(spinning, &ended);
    if (now > cpu) cpu = now;
    if (probed.Page().WorkerPid() != spinning) platform::RequestLoopEnd();
  };
  for (int i = 0; i < 60 && probed.Page().WorkerPid() == spinning && cpu - idle_cpu < 8; ++i) {
    EXPECT_EQ(f.Run(RealTimeFor(2)), 0);
    const double now = ProcessCpuSeconds(spinning, &gone);
    if (now > cpu) cpu = now;
  }
  EXPECT_NE(probed.Page().WorkerPid(), spinning)
      << "the idle worker spun on unwatched, " << cpu - idle_cpu << " s of CPU time";
  EXPECT_LT(cpu - idle_cpu, 5.0) << "the spinning worker was ended late";
  EXPECT_EQ(probed.Page().State(), page::PageView::Shown::kPage) << probed.Page().Error();
  core::Clock::UseSystem();
}

// Leaving the view (Done) ends its worker: with the globe shown and the
// loop asleep, the killed worker is reaped at a later tick of the loop, not
// left a zombie until the web view is next ticked, and the loop wakes only
// a few times for it.
TEST_F(WebScreensIdle, AWorkerEndedAsTheViewIsLeftIsReapedWithTheGlobeShown) {
  test::NginxPeer nginx;
  ASSERT_TRUE(nginx.Start());
  filetest::WriteFile(nginx.www() + "/calm.html", "<p>a calm page</p>");
  platformtest::Fixture f;
  platform::ScreenHost screens{nullptr};
  screens.Register(platform::kWebView, &screen);
  f.delegate.AttachScreens(&screens, [](platform::Toolbar&) {});
  web.OpenArticle("http://127.0.0.1:" + std::to_string(nginx.port()) + "/calm.html");
  TickUntilLoaded(screen);
  ASSERT_EQ(screen.Page().State(), page::PageView::Shown::kPage) << screen.Page().Error();
  const pid_t ended = screen.Page().WorkerPid();
  ASSERT_GT(ended, 0);
  f.delegate.ChangeToView(platform::kWebView, platform::kGlobeView);
  f.delegate.ChangeToView(platform::kGlobeView, -1);  // Done
  ASSERT_EQ(screen.Page().WorkerPid(), -1);
  // Run a second at a time until it is reaped (a loaded machine tears a
  // process down slowly).
  bool reaped = false;
  long ticks = 0;
  int runs = 0;
  for (; runs < 30 && !reaped; ++runs) {
    EXPECT_EQ(f.Run(RealTimeFor(1)), 0);
    ticks += f.ticks;
    reaped = !std::ifstream("/proc/" + std::to_string(ended) + "/stat");
  }
  EXPECT_TRUE(reaped) << "the ended worker was left a zombie";
  // Looks twice as far apart each time: a handful in the first second, then
  // one every 2 s (and each run's own first tick), never a tick each 40 ms.
  EXPECT_LE(ticks, 20 + 3 * (runs - 1)) << "the loop woke too often for the ended worker, " << runs << " s";
  core::Clock::UseSystem();
}

}  // namespace
