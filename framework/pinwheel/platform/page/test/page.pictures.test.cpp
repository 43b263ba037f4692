// A page's pictures through the view and the real worker, served by a real
// nginx on loopback: many large pictures all arrive and are drawn while
// every tick of the view stays short; GIFs whose frames are far larger than
// their screens are left out or cut within the page's picture time, and
// the page stays shown by the worker it has; a draw asked while pictures
// decode is answered before they are all in, the view holding a bounded
// amount of them meanwhile (the hostile table holds such pictures too, for
// the longest tick alone). nginx is a test peer: missing, the test fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "framework/core/test/nginx.peer.h"
#include "framework/pinwheel/platform/page/app/page.view.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"
#include "framework/pinwheel/platform/page/test/picture.fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
using Shown = page::PageView::Shown;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A tick of the view's that held the loop this long is a stall, on any
// machine: a sanitized tick that copied and queued 64 pictures of 2 MiB at
// once took 1.2 s (4.8 s while the queue to the worker was moved along
// as it was written); one that takes a picture as it comes, 0.1 s or less
// (0.3 s on a machine running more than it has cores for). The bound is
// the hostile table's, with room for a loaded two-core machine; the bytes
// held are what tells a view that takes every picture at once.
constexpr double kLongestTickSeconds = 2;

// Black pixels in the view's picture as drawn.
int DarkPixels(page::PageView& view) {
  page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
  view.Draw(&canvas);
  int dark = 0;
  for (size_t i = 0; i < canvas.Pixels().size(); i += 4)
    dark += canvas.Pixels()[i] < 64 && canvas.Pixels()[i + 1] < 64 && canvas.Pixels()[i + 2] < 64;
  return dark;
}

class PagePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nginx.Start());
    host = "http://127.0.0.1:" + std::to_string(nginx.port());
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(nginx.www() + "/" + name, std::ios::binary) << bytes;
  }
  // A page at the view's width showing `count` pictures named
  // `prefix`N`suffix`, each floated in a 40 x 40 box, eight to a row.
  std::string PageOf(int count, const std::string& prefix, const std::string& suffix) {
    std::string html =
        "<html><head><meta name=\"viewport\" content=\"width=device-width\"></head>"
        "<body style=\"margin: 0\">";
    for (int i = 0; i < count; ++i)
      html += "<img src=\"" + prefix + std::to_string(i) + suffix + "\" style=\"float: left; width: 40px; height: 40px\">";
    return html + "</body></html>";
  }

  // Runs the view as the frame loop does (a tick every 40 ms, sleeping on
  // its wake sources between) until it is no longer busy: its longest tick,
  // and the most bytes of pictures it held at once.
  struct Run {
    double seconds = 0;
    double longest_tick = 0;
    size_t held = 0;
  };
  Run RunLikeTheLoop(page::PageView& view, double guard_seconds) {
    const auto start = Clock::now();
    auto next = start;
    Run run;
    while (true) {
      const auto before = Clock::now();
      if (view.Tick()) DarkPixels(view);  // the frame drawn as it changed
      run.longest_tick = std::max(run.longest_tick, Seconds(before));
      run.held = std::max(run.held, view.HeldPictureBytes());
      run.seconds = Seconds(start);
      if (!view.Busy() || run.seconds > guard_seconds) break;
      next = std::max(next + std::chrono::milliseconds(40), Clock::now());
      while (Clock::now() < next) pagetest::WaitForWork(view);
    }
    return run;
  }

  test::NginxPeer nginx;
  std::string host;
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
};

// Sixty-four pictures of 2 MiB each, 128 MiB in all: each is handed to the
// worker as it comes, so no tick copies or queues them all and the view
// holds at most four and the one coming, and every one is drawn in its box.
TEST_F(PagePictures, ManyLargePicturesAllArriveWhileEveryTickStaysShort) {
  const std::string picture = pagetest::PaddedPng(pagetest::ZeroPng(8, 8), page::kMaxPictureBytes);
  ASSERT_EQ(picture.size(), page::kMaxPictureBytes);
  for (int i = 0; i < 64; ++i) Write("large" + std::to_string(i) + ".png", picture);
  Write("large.html", PageOf(64, "large", ".png"));
  page::WorkerOptions worker = pagetest::AmpleWorkerOptions();
  worker.picture_seconds = 60;
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                      pagetest::AmpleLoaderLimits(), worker);
  view.Open(host + "/large.html");
  const Run run = RunLikeTheLoop(view, 240);
  std::printf("64 pictures of 2 MiB: in after %.2f s, the longest tick %.3f s, at most %zu bytes held\n", run.seconds,
              run.longest_tick, run.held);
  ASSERT_EQ(view.State(), Shown::kPage) << view.Error();
  EXPECT_LT(run.longest_tick, kLongestTickSeconds);
  EXPECT_LE(run.held, 5 * page::kMaxPictureBytes);
  // Each 40 x 40 box black: one picture missing would leave 1,600 white.
  EXPECT_GE(DarkPixels(view), 64 * 1600 - 800);
}

// GIFs whose one frame is far larger than their 16 x 16 screen: past the
// bounds a picture has (8,192 x 65,535), left out at once; within them
// (interlaced, every row to be decoded), cut to the screen as the page's
// picture time allows, the rest left out. Either way the page stays shown
// by the worker that laid it out, well within the worker's bound.
TEST_F(PagePictures, GifsFarLargerThanTheirScreenAreLeftOutAndThePageStays) {
  const struct {
    const char* name;
    std::string gif;
  } cases[] = {
      {"eight GIFs of 8,192 x 65,535 frames", pagetest::ZeroGif(16, 16, 8192, 65535)},
      {"eight GIFs of interlaced 8,192 x 2,048 frames", pagetest::ZeroGif(16, 16, 8192, 2048, true)},
  };
  page::WorkerOptions worker;
  worker.seconds = 2.5;  // the pictures' time is half of it
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                      pagetest::AmpleLoaderLimits(), worker);
  for (size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(cases[c].name);
    const std::string prefix = "gif" + std::to_string(c) + "-";
    for (int i = 0; i < 8; ++i) Write(prefix + std::to_string(i) + ".gif", cases[c].gif);
    Write(prefix + ".html", "<p>The page itself</p>" + PageOf(8, prefix, ".gif"));
    view.Open(host + "/" + prefix + ".html");
    const Run run = RunLikeTheLoop(view, 60);
    std::printf("%s: done after %.2f s, the longest tick %.3f s\n", cases[c].name, run.seconds,
                run.longest_tick);
    ASSERT_EQ(view.State(), Shown::kPage) << view.Error();
    EXPECT_FALSE(view.Busy());
    EXPECT_LT(run.longest_tick, kLongestTickSeconds);
    // The worker was never ended: the next page is laid out by the same one.
    const pid_t worker_pid = view.WorkerPid();
    Write("after.html", "<p>after</p>");
    view.Open(host + "/after.html");
    RunLikeTheLoop(view, 60);
    EXPECT_EQ(view.State(), Shown::kPage) << view.Error();
    EXPECT_EQ(view.WorkerPid(), worker_pid);
  }
}

// Pictures whose decoding takes long (interlaced frames of 4,096 x 4,096,
// every row decoded, on 16 x 16 screens) and 1.5 MiB each on the wire,
// with time enough for all: a scroll while they decode is drawn before
// they are all in, not after them, and the page then takes them all. They
// come faster than they are decoded, and the view never holds more than
// four pictures' worth waiting for the worker, and the one coming.
TEST_F(PagePictures, ADrawAskedWhilePicturesDecodeIsAnsweredBeforeThem) {
  const std::string slow = pagetest::WithComment(pagetest::ZeroGif(16, 16, 4096, 4096, true), 3u << 19);
  constexpr int kCount = 32;
  for (int i = 0; i < kCount; ++i) Write("slow" + std::to_string(i) + ".gif", slow);
  std::string html = PageOf(kCount, "slow", ".gif");
  // Long enough to scroll.
  for (int i = 0; i < 60; ++i) html.insert(html.size() - 14, "<p style=\"clear: both\">line</p>");
  Write("slow.html", html);
  page::WorkerOptions worker = pagetest::AmpleWorkerOptions();
  worker.picture_seconds = 60;
  worker.picture_pixels = int64_t{1} << 40;
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                      pagetest::AmpleLoaderLimits(), worker);
  view.Open(host + "/slow.html");
  // Shown, its first screen drawn; then its pictures are fetched (tiny on
  // the wire) and decoding.
  size_t held = 0;
  const auto tick = [&] {
    const bool changed = view.Tick();
    held = std::max(held, view.HeldPictureBytes());
    return changed;
  };
  const auto start = Clock::now();
  while (view.State() != Shown::kPage || DarkPixels(view) == 0) {
    ASSERT_LT(Seconds(start), 120) << view.Error();
    tick();
    pagetest::WaitForWork(view);
  }
  const auto shown = Clock::now();
  while (Seconds(shown) < 0.3) {
    tick();
    pagetest::WaitForWork(view);
  }
  ASSERT_TRUE(view.Loading()) << "the pictures were in before the scroll";
  ASSERT_TRUE(view.ScrollBy(100));
  const auto scrolled = Clock::now();
  bool drawn = false;
  while (!drawn) {
    ASSERT_LT(Seconds(scrolled), 120);
    pagetest::WaitForWork(view);
    drawn = tick();
  }
  const double draw_seconds = Seconds(scrolled);
  EXPECT_TRUE(view.Loading()) << "the scroll was drawn after the pictures";
  const auto rest = Clock::now();
  while (view.Busy()) {
    ASSERT_LT(Seconds(rest), 240);
    tick();
    pagetest::WaitForWork(view);
  }
  std::printf("the scroll drawn after %.2f s, the pictures in %.2f s later; at most %zu bytes held\n", draw_seconds,
              Seconds(rest), held);
  EXPECT_EQ(view.State(), Shown::kPage) << view.Error();
  EXPECT_EQ(view.Scroll(), 100);
  EXPECT_GT(held, 0u);
  EXPECT_LE(held, 4 * page::kMaxPictureBytes + slow.size());
}

}  // namespace
