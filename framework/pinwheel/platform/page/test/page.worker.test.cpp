// The page worker under hostile pages served by a real nginx on loopback:
// each ends within the page's time bound (short here) with the page or an
// error text naming the bound, the application's loop keeps ticking and
// its memory stays flat meanwhile, and the next ordinary page shows right
// after. A worker killed by a signal shows an error and is replaced; the
// worker's filter refuses files, sockets, other processes and higher
// limits; an ending worker is never waited for; a started worker is
// bounded, holds only its own descriptors and no capability, and loads only
// what the engine needs. nginx is a test peer: missing, the test fails.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/string/escaped.line.h"
#include "framework/core/system/standard.lines.h"
#include "framework/core/test/nginx.peer.h"
#include "framework/core/test/stuck.output.h"
#include "framework/generic/test/thread.cpu.clock.h"
#include "framework/pinwheel/platform/page/app/page.cpu.alarm.h"
#include "framework/pinwheel/platform/page/app/page.view.h"
#include "framework/pinwheel/platform/page/app/page.worker.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"
#include "framework/pinwheel/platform/page/test/picture.fixtures.h"
#include "framework/pinwheel/platform/page/worker/page.worker.engine.h"

namespace {

using Clock = std::chrono::steady_clock;
using Shown = page::PageView::Shown;

// The page's time bound in these tests, and what a loaded machine may add
// to it (starting a sanitized worker, fetching, the last tick): a page
// that ran on would still take minutes, far past this.
constexpr double kPageSeconds = 2.5;
constexpr double kSlackSeconds = 10;
// A page that must be shown gets this bound instead: how long a layout
// takes is the machine's, and a page the bound ended would be read as a
// fault of the page's.
constexpr double kRoomySeconds = 60;
// The most work one tick of the loop may do, in the main thread's CPU time
// (a busy machine stretches a tick on the clock, not this): an ordinary
// tick takes milliseconds, a page laid out in the tick seconds.
constexpr double kLongestTickCpuSeconds = 1.0;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Steps the worker until it answers or fails, for at most 30 s; the
// failure's words, or "" for a reply.
std::string AwaitOutcome(page::PageWorker& worker, page::Reply* reply) {
  std::string failure;
  const auto start = Clock::now();
  page::PageWorker::Event event = page::PageWorker::Event::kNone;
  while (event == page::PageWorker::Event::kNone && Seconds(start) < 30) {
    event = worker.Step(reply, &failure);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (event == page::PageWorker::Event::kNone) return "no answer in 30 s";
  return event == page::PageWorker::Event::kReply ? "" : failure;
}

// Steps the worker until its next reply, which must come within 30 s.
void AwaitReply(page::PageWorker& worker, page::Reply* reply) { ASSERT_EQ(AwaitOutcome(worker, reply), ""); }

// The process's resident memory now (not its peak: a hostile page's cost
// would show as growth here).
long ResidentMiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE) >> 20;
}

class PageWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nginx.Start());
    host = "http://127.0.0.1:" + std::to_string(nginx.port());
    std::string ordinary = "<h1>An ordinary page</h1>";
    for (int i = 0; i < 40; ++i) ordinary += "<p>Line " + std::to_string(i) + " of an ordinary page.</p>";
    Write("ordinary.html", ordinary);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(nginx.www() + "/" + name, std::ios::binary) << bytes;
  }
  page::WorkerOptions Options() const {
    page::WorkerOptions options;
    options.seconds = kPageSeconds;
    // A quarter of the program's budget: one picture below fits, the next
    // is refused by its header (a sanitized decode of a large one alone
    // takes seconds).
    options.picture_pixels = 8000000;
    return options;
  }

  // Runs the view as the frame loop does (a tick every 40 ms, sleeping on
  // its wake sources between) until it is no longer busy.
  struct Run {
    long ticks = 0;
    double seconds = 0;   // until it was no longer busy
    double outcome = -1;  // until the page or an error was first shown
    double longest_tick_cpu = 0;
  };
  Run RunLikeTheLoop(page::PageView& view, double guard_seconds) {
    const auto start = Clock::now();
    auto next = start;
    Run run;
    const page::PageView::Shown before = view.State();
    const std::string address = view.Address();
    while (true) {
      const double cpu_before = ThreadCpuSeconds();
      view.Tick();
      run.longest_tick_cpu = std::max(run.longest_tick_cpu, ThreadCpuSeconds() - cpu_before);
      ++run.ticks;
      if (run.outcome < 0 && (view.State() != before || view.Address() != address)) run.outcome = Seconds(start);
      run.seconds = Seconds(start);
      if (!view.Busy() || run.seconds > guard_seconds) break;
      next += std::chrono::milliseconds(40);
      while (Clock::now() < next) pagetest::WaitForWork(view);
    }
    if (run.outcome < 0) run.outcome = run.seconds;
    return run;
  }

  void ShowsTheOrdinaryPage(page::PageView& view, const std::string& after) {
    const auto start = Clock::now();
    view.Open(host + "/ordinary.html");
    RunLikeTheLoop(view, 30);
    EXPECT_EQ(view.State(), Shown::kPage) << "after " << after << ": " << view.Error();
    EXPECT_LT(Seconds(start), kPageSeconds + kSlackSeconds) << "after " << after;
    page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
    view.Draw(&canvas);
    // The heading's black text is in the picture: it was drawn by the worker.
    int dark = 0;
    for (size_t i = 0; i < canvas.Pixels().size(); i += 4) dark += canvas.Pixels()[i] < 64;
    EXPECT_GT(dark, 50) << "after " << after;
  }

  // Sixteen pictures of 2,048 x 2,048 pixels, 268 MB once decoded, written
  // beside the pages; the markup that shows them.
  std::string SixteenLargePictures() {
    std::string html = "<p>pictures</p>";
    for (int i = 0; i < 16; ++i) {
      const std::string name = "bomb" + std::to_string(i) + ".png";
      html += "<img src=\"" + name + "\">";
      Write(name, pagetest::ZeroPng(2048, 2048));
    }
    return html;
  }

  test::NginxPeer nginx;
  std::string host;
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
};

// Cells asking to span 100,000 columns and 100,000 rows: a grid of their
// product, were their spans not kept within HTML's bounds.
std::string SpanningCells() {
  std::string html = "<table><tr>";
  for (int i = 0; i < 20; ++i) html += "<td colspan=100000>x</td>";
  html += "</tr>";
  for (int i = 0; i < 20; ++i) html += "<tr><td rowspan=100000>y</td></tr>";
  return html + "</table>";
}

// Cells spanning 1,000 columns each, HTML's bound, over rows of nothing:
// a grid of 20,000 columns by 2,000 rows, some 5 GB of cells, before the
// columns no cell starts in were dropped.
std::string WideGridOfEmptyRows() {
  std::string html = "<table><tr>";
  for (int i = 0; i < 20; ++i) html += "<td colspan=1000>x</td>";
  html += "</tr>";
  for (int i = 0; i < 2000; ++i) html += "<tr>";
  return html + "</table>";
}

// Each hostile page: what it holds, and how it may end (the page shown, or
// an error whose reason holds one of the words given).
struct Hostile {
  const char* name;
  std::string html;
  bool may_show;  // the page itself may be shown
  std::vector<const char*> reasons;
  // A page that must be shown gets a worker with ample time, so that a
  // loaded machine's slow sanitized decode is not read as a page that took
  // too long; its bound is the budget, not the clock.
  bool ample_time = false;
};

TEST_F(PageWorkerTest, HostilePagesEndWithinTheirBoundAndTheLoopTicksMeanwhile) {
  // One rule whose descendant combinators try every way of matching the
  // nested elements before the leftmost fails.
  std::string nested, selector = ".absent";
  for (int i = 0; i < 60; ++i) nested += "<div>";
  for (int i = 0; i < 30; ++i) selector += " div";
  const std::string combinators = "<style>" + selector + " { color: red }</style>" + nested + "text";
  // Functional pseudo-classes nested 6,000 deep.
  std::string nested_pseudo = "<style>p";
  for (int i = 0; i < 6000; ++i) nested_pseudo += ":not(";
  nested_pseudo += "p";
  for (int i = 0; i < 6000; ++i) nested_pseudo += ")";
  nested_pseudo += " { color: red }</style><p>text</p>";
  // 100,000 ordinary rules.
  std::string rules = "<style>";
  for (int i = 0; i < 100000; ++i) rules += ".c" + std::to_string(i) + "{color:red}";
  rules += "</style><p class=c5>text</p>";
  const Hostile cases[] = {
      {"a selector of 30 descendant combinators", combinators, false, {"took too long"}},
      // Its layout ends near the bound: either way is right.
      {"functional pseudo-classes nested 6,000 deep", nested_pseudo, true, {"took too long", "too much memory"}},
      {"100,000 rules", rules, true, {"took too long"}},
      {"a 9,000,000 px box with rounded corners",
       "<div style=\"height:9000000px;border-radius:40px;background:#ccc;border:3px solid red\">tall</div>",
       true,
       // The sanitizer builds end the worker where AGG is handed a
       // coordinate past int.
       {"the page engine"}},
      {"sixteen picture bombs", SixteenLargePictures(), true, {}, true},
  };

  page::PageView bounded(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                         page::LoaderLimits{2u << 20, 10}, Options());
  page::WorkerOptions roomy_options = Options();
  roomy_options.seconds = kRoomySeconds;
  page::PageView roomy(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                       page::LoaderLimits{2u << 20, 10}, roomy_options);
  ShowsTheOrdinaryPage(bounded, "nothing");
  ShowsTheOrdinaryPage(roomy, "nothing");
  const long resident_before = ResidentMiB();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Hostile& c = cases[i];
    page::PageView& view = c.ample_time ? roomy : bounded;
    const std::string name = "hostile" + std::to_string(i) + ".html";
    Write(name, c.html);
    view.Open(host + "/" + name);
    const Run run = RunLikeTheLoop(view, kRoomySeconds + kSlackSeconds);
    std::printf("%-45s shown after %5.2f s, done after %5.2f s, %5.1f ticks/s, longest tick %5.1f ms CPU: %s\n",
                c.name, run.outcome, run.seconds, run.ticks / run.seconds, run.longest_tick_cpu * 1e3,
                view.State() == Shown::kPage ? "the page" : view.Error().c_str());
    EXPECT_LT(run.outcome, kPageSeconds + kSlackSeconds) << c.name;
    EXPECT_LT(run.longest_tick_cpu, kLongestTickCpuSeconds) << c.name;
    if (view.State() == Shown::kPage) {
      EXPECT_TRUE(c.may_show) << c.name;
    } else {
      ASSERT_EQ(view.State(), Shown::kError) << c.name;
      EXPECT_NE(view.Error().find(host + "/" + name + ": "), std::string::npos) << view.Error();
      bool named = false;
      for (const char* reason : c.reasons) named |= view.Error().find(reason) != std::string::npos;
      EXPECT_TRUE(named) << c.name << ": " << view.Error();
    }
    ShowsTheOrdinaryPage(view, c.name);
    EXPECT_LT(ResidentMiB() - resident_before, 200) << "after " << c.name;
  }
}

// Cells asking to span more columns or rows than HTML lets them span them
// as far as it does (1,000 columns, 65,534 rows): the page is shown within
// its time bound, its heading drawn. The bound is roomy, as a loaded
// machine's layout needs; spans kept as asked would take the layout far
// past it, or past the worker's memory.
TEST_F(PageWorkerTest, CellsSpanningPastHtmlsBoundsAreShownWithinThePagesTimeBound) {
  const struct {
    const char* name;
    std::string html;
  } cases[] = {
      {"a cell spanning 100,000 columns", "<table><tr><td colspan=100000>x</td><td>y</td></tr></table>"},
      {"a cell spanning 100,000 rows",
       "<table><tr><td rowspan=100000>x</td><td>y</td></tr><tr><td>z</td></tr></table>"},
      {"cells spanning 100,000 columns and rows", SpanningCells()},
      {"a span past what an int holds", "<table><tr><td colspan=99999999999999999999>x</td></tr></table>"},
      {"cells spanning 1,000 columns over 2,000 rows", WideGridOfEmptyRows()},
  };
  page::WorkerOptions options = Options();
  options.seconds = kRoomySeconds;
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                      page::LoaderLimits{2u << 20, 10}, options);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "spans" + std::to_string(i) + ".html";
    Write(name, "<h1>Spans</h1>" + cases[i].html);
    view.Open(host + "/" + name);
    const Run run = RunLikeTheLoop(view, kRoomySeconds + kSlackSeconds);
    std::printf("%-40s shown after %5.2f s: %s\n", cases[i].name, run.outcome,
                view.State() == Shown::kPage ? "the page" : view.Error().c_str());
    EXPECT_EQ(view.State(), Shown::kPage) << cases[i].name << ": " << view.Error();
    // The heading's black text is drawn.
    page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
    view.Draw(&canvas);
    int dark = 0;
    for (size_t p = 0; p < canvas.Pixels().size(); p += 4) dark += canvas.Pixels()[p] < 64;
    EXPECT_GT(dark, 50) << cases[i].name;
  }
}

// Pages that need more memory than the worker may have (set low here): a
// page the tests' worker grows on without end as it loads it (tables, the
// last pages known to grow so, are bounded in cells), and pictures within
// a large picture budget decode past the bound. The worker is ended
// as it passes the bound, the error names the address and the memory (or,
// for the pictures of a page already shown, the page stays and the words
// say the pictures were left out for it), and the next page gets a fresh
// worker. Sanitizer builds watch the worker's
// resident memory; other builds hit its address-space limit.
TEST_F(PageWorkerTest, APageNeedingMoreMemoryThanTheBoundIsEndedAndTheNextPageShows) {
  const struct {
    const char* name;
    std::string html;
    bool shown;
  } cases[] = {
      {"a page the worker grows on as it loads it", "<!-- probe: grow while loading --><p>x", false},
      // Within the picture budget below.
      {"sixteen large pictures", SixteenLargePictures(), true},
  };
  page::WorkerOptions options = Options();
  options.program = page::DefaultWorkerProgram() + "_probe";
  options.memory_bytes = size_t(128) << 20;
  // Far more than either page takes to pass the memory bound, even on a
  // loaded machine, so that no time bound (the page's, or its pictures'
  // decoding time) can end it first.
  options.seconds = kRoomySeconds;
  options.picture_seconds = kRoomySeconds / 2;
  options.picture_pixels = 100000000;
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                      page::LoaderLimits{2u << 20, 60}, options);
  ShowsTheOrdinaryPage(view, "nothing");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "memory" + std::to_string(i) + ".html";
    Write(name, cases[i].html);
    const pid_t before = view.WorkerPid();
    ASSERT_GT(before, 0);
    view.Open(host + "/" + name);
    const Run run = RunLikeTheLoop(view, kRoomySeconds + kSlackSeconds);
    std::printf("%-40s ended after %5.2f s: %s%s\n", cases[i].name, run.outcome, view.Error().c_str(),
                view.Note().c_str());
    if (cases[i].shown) {
      EXPECT_EQ(view.State(), Shown::kPage) << cases[i].name << ": " << view.Error();
      EXPECT_EQ(view.Note(), "the pictures still to come are left out: the page needs too much memory");
    } else {
      EXPECT_EQ(view.State(), Shown::kError) << cases[i].name;
      EXPECT_EQ(view.Error(), host + "/" + name + ": the page needs too much memory") << cases[i].name;
    }
    ShowsTheOrdinaryPage(view, cases[i].name);
    EXPECT_NE(view.WorkerPid(), before) << cases[i].name << ": the worker was not replaced";
  }
}

TEST_F(PageWorkerTest, AWorkerKilledByASignalShowsAnErrorAndIsReplaced) {
  std::string nested, selector = ".absent";
  for (int i = 0; i < 60; ++i) nested += "<div>";
  for (int i = 0; i < 30; ++i) selector += " div";
  Write("slow.html", "<style>" + selector + " { color: red }</style>" + nested + "text");
  page::WorkerOptions options = Options();
  options.seconds = 60;  // the signal ends it, not the bound
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                      page::LoaderLimits{2u << 20, 10}, options);
  ShowsTheOrdinaryPage(view, "nothing");
  const pid_t first = view.WorkerPid();
  ASSERT_GT(first, 0);
  view.Open(host + "/slow.html");
  const auto start = Clock::now();
  while (view.Busy() && Seconds(start) < 0.5) {
    view.Tick();
    pagetest::WaitForWork(view);
  }
  ASSERT_TRUE(view.Busy()) << "the page was laid out before the signal: " << view.Error();
  ASSERT_EQ(kill(view.WorkerPid(), SIGSEGV), 0);
  RunLikeTheLoop(view, 30);
  ASSERT_EQ(view.State(), Shown::kError);
  // A sanitizer's handler reports the signal and exits with its own status.
  const std::string error = view.Error();
  // Either way the reader is told in words, not by a number.
  EXPECT_EQ(error, host + "/slow.html: the page engine crashed");
  ShowsTheOrdinaryPage(view, "the signal");
  EXPECT_NE(view.WorkerPid(), first);
}

// The page shown as it was last drawn.
std::vector<uint8_t> Picture(page::PageView& view) {
  page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
  view.Draw(&canvas);
  return canvas.Pixels();
}

// A worker that ends or stalls while its page is shown and idle takes
// nothing from the reader: the page stays as drawn, and the scroll that
// needs a worker has a fresh one lay the page out again from its text and
// draw it at the new place; only a fresh worker failing too shows words.
TEST_F(PageWorkerTest, AShownPageOutlivesItsWorkerKilledOrStoppedWhileIdle) {
  const struct {
    const char* name;
    int first;  // sent to the worker of the page shown
    int fresh;  // sent to the worker that lays it out again (0: none)
    const char* error;  // "" for the page scrolled
  } cases[] = {
      {"killed", SIGKILL, 0, ""},
      // The draw asked of it passes the request's bound.
      {"stopped", SIGSTOP, 0, ""},
      {"killed, and its fresh worker killed too", SIGKILL, SIGKILL, "the page engine was stopped"},
  };
  std::string long_page = "<h1>A long page</h1>";
  for (int i = 0; i < 200; ++i) long_page += "<p>Line " + std::to_string(i) + " of a long page.</p>";
  Write("long.html", long_page);
  // The stopped worker's draw waits this long; the fresh worker's layout
  // and draw must come within it, on a loaded machine too.
  page::WorkerOptions options = Options();
  options.seconds = 6;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                        page::LoaderLimits{2u << 20, 60}, options);
    view.Open(host + "/long.html");
    RunLikeTheLoop(view, kRoomySeconds);
    ASSERT_EQ(view.State(), Shown::kPage) << view.Error();
    const std::vector<uint8_t> top = Picture(view);
    const pid_t first = view.WorkerPid();
    ASSERT_GT(first, 0);
    ASSERT_EQ(kill(first, c.first), 0);
    ASSERT_TRUE(view.ScrollBy(200));
    EXPECT_TRUE(Picture(view) == top) << "the page was not kept as drawn";
    const auto start = Clock::now();
    bool fresh_sent = c.fresh == 0;
    while (view.Tick(), view.Busy() && Seconds(start) < kRoomySeconds) {
      if (!fresh_sent && view.WorkerPid() > 0 && view.WorkerPid() != first)
        fresh_sent = kill(view.WorkerPid(), c.fresh) == 0;
      pagetest::WaitForWork(view);
    }
    EXPECT_NE(view.WorkerPid(), first);
    if (*c.error) {
      EXPECT_EQ(view.State(), Shown::kError);
      EXPECT_EQ(view.Error(), host + "/long.html: " + c.error);
      continue;
    }
    EXPECT_EQ(view.State(), Shown::kPage) << view.Error();
    EXPECT_EQ(view.Error(), "");
    EXPECT_EQ(view.Scroll(), 200);
    EXPECT_FALSE(Picture(view) == top) << "the page was not drawn at its new place";
  }
}

// What a lost worker's page had comes back with the fresh one, the view
// sleeping on its wake sources as the window's loop does (no 5 ms naps): a
// page's three pictures, fetched again, drawn at the reader's place after
// a drag, the page staying as last drawn until then (never drawn without
// them); a picture answered alone, from its bytes kept; a tap the dead
// worker never answered, asked once the pictures are back.
TEST_F(PageWorkerTest, AFreshWorkerGetsBackThePicturesAndTheTapOfAPageShown) {
  for (int i = 0; i < 3; ++i) Write("p" + std::to_string(i) + ".png", pagetest::ZeroPng(40, 40));
  Write("alone.png", pagetest::ZeroPng(320, 800));
  std::string pictures =
      "<html><head><meta name=\"viewport\" content=\"width=device-width\"></head><body style=\"margin: 0\">";
  for (int i = 0; i < 3; ++i)
    pictures += "<img src=\"/p" + std::to_string(i) + ".png\" style=\"float: left; width: 40px; height: 40px\">";
  pictures += "<div style=\"clear: both\"></div>";
  pictures += "<a href=\"/ordinary.html\" style=\"display: block; height: 100px\">a link</a>";
  for (int i = 0; i < 60; ++i) pictures += "<p>Line " + std::to_string(i) + "</p>";
  Write("pictures.html", pictures + "</body></html>");
  // Black where the view shows each picture's box (middle column, 20 px
  // down: inside each box at scroll 0 and 8), and at the lone picture's middle.
  const auto boxes_black = [](const std::vector<uint8_t>& rgba) {
    int black = 0;
    for (int x : {20, 60, 100}) black += rgba[(size_t(20) * pagetest::kWidth + size_t(x)) * 4] < 64;
    return black;
  };
  const auto middle_black = [](const std::vector<uint8_t>& rgba) {
    return rgba[(size_t(pagetest::kViewHeight / 2) * pagetest::kWidth + pagetest::kWidth / 2) * 4] < 64;
  };
  const struct {
    const char* name;
    const char* page;
    bool tap;  // else a drag of 8 px
  } cases[] = {
      {"a page's pictures, dragged", "/pictures.html", false},
      {"a picture alone, dragged", "/alone.png", false},
      {"a page's pictures, tapped", "/pictures.html", true},
  };
  page::WorkerOptions options = Options();
  options.seconds = kRoomySeconds;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                        page::LoaderLimits{2u << 20, 60, 60}, options);
    view.Open(host + c.page);
    RunLikeTheLoop(view, kRoomySeconds);
    ASSERT_EQ(view.State(), Shown::kPage) << view.Error();
    const bool alone = std::string(c.page) == "/alone.png";
    if (alone) {
      ASSERT_TRUE(middle_black(Picture(view)));
    } else {
      ASSERT_EQ(boxes_black(Picture(view)), 3);
    }
    const pid_t first = view.WorkerPid();
    ASSERT_GT(first, 0);
    // Killed unnoticed: the view has not stepped it since.
    ASSERT_EQ(kill(first, SIGKILL), 0);
    if (c.tap) {
      view.Tap(pagetest::kWidth / 2, 80);
    } else {
      ASSERT_TRUE(view.ScrollBy(8));
    }
    std::string link;
    int frames = 0, without = 0;  // pictures drawn after the kill, and those drawn without them
    const auto start = Clock::now();
    for (;;) {
      if (view.Tick()) {
        const std::vector<uint8_t> frame = Picture(view);
        ++frames;
        without += alone ? !middle_black(frame) : boxes_black(frame) == 0;
      }
      if (link.empty()) link = view.TakeTappedLink().address;
      if (!view.Busy() || Seconds(start) > kRoomySeconds) break;
      ASSERT_TRUE(pagetest::WaitForWork(view, 30000)) << "the view slept with nothing to wake it";
    }
    EXPECT_EQ(without, 0) << "of " << frames << " pictures drawn, some lacked what the page had";
    EXPECT_NE(view.WorkerPid(), first);
    EXPECT_EQ(view.State(), Shown::kPage) << view.Error();
    EXPECT_EQ(view.Scroll(), c.tap ? 0 : 8);
    const std::vector<uint8_t> now = Picture(view);
    if (alone) {
      EXPECT_TRUE(middle_black(now)) << "the picture was not drawn again";
    } else {
      EXPECT_EQ(boxes_black(now), 3) << "the pictures were not drawn again";
    }
    EXPECT_EQ(link, c.tap ? host + "/ordinary.html" : "");
  }
}

// The <details> a reader opened or closed stay so when the worker is lost:
// the view keeps them and the fresh worker lays the page out as they were
// left, the view sleeping on its wake sources as the window's loop does.
// Killed unnoticed, then the page zoomed (a draw that needs a worker): the
// one opened is still open, drawn zoomed, the one closed still closed; a
// tap on the opened one's summary then closes it, as the reader meant.
TEST_F(PageWorkerTest, AFreshWorkerLaysThePageOutWithItsDetailsAsTheReaderLeftThem) {
  // Summaries of 20 px, the first details closed over 1,000 red pixels, the
  // second open over 500 blue ones.
  Write("details.html",
        "<html><head><meta name=\"viewport\" content=\"width=device-width\"></head>"
        "<body style=\"margin: 0; line-height: 20px\">"
        "<details><summary>History</summary><div style=\"height: 1000px; background: #ff0000\"></div></details>"
        "<details open><summary>Shown</summary><div style=\"height: 500px; background: #0000ff\"></div></details>"
        "</body></html>");
  const auto red_rows = [](const std::vector<uint8_t>& rgba) {
    int rows = 0;
    for (int y = 0; y < pagetest::kViewHeight; ++y) {
      const uint8_t* p = &rgba[(size_t(y) * pagetest::kWidth + pagetest::kWidth / 2) * 4];
      rows += p[0] == 255 && p[1] == 0 && p[2] == 0;
    }
    return rows;
  };
  page::WorkerOptions options = Options();
  options.seconds = kRoomySeconds;
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                      page::LoaderLimits{2u << 20, 60, 60}, options);
  // Until the view is no longer busy, sleeping on nothing but its wake
  // sources.
  const auto settle = [&] {
    const auto start = Clock::now();
    for (;;) {
      view.Tick();
      if (!view.Busy() || Seconds(start) > kRoomySeconds) return;
      ASSERT_TRUE(pagetest::WaitForWork(view, 30000)) << "the view slept with nothing to wake it";
    }
  };
  view.Open(host + "/details.html");
  RunLikeTheLoop(view, kRoomySeconds);
  ASSERT_EQ(view.State(), Shown::kPage) << view.Error();
  EXPECT_EQ(view.PageHeight(), 540);
  // The first opened, the second closed.
  view.Tap(100, 10);
  settle();
  EXPECT_EQ(view.PageHeight(), 1540);
  // Its summary 1,020 px down, seen from 1,000 px down.
  ASSERT_TRUE(view.ScrollBy(1000));
  settle();
  view.Tap(100, 30);
  settle();
  EXPECT_EQ(view.PageHeight(), 1040);
  view.ScrollBy(-view.Scroll());
  settle();
  EXPECT_EQ(red_rows(Picture(view)), pagetest::kViewHeight - 20);

  const pid_t first = view.WorkerPid();
  ASSERT_GT(first, 0);
  ASSERT_EQ(kill(first, SIGKILL), 0);
  // Twice as large about the view's top left.
  ASSERT_TRUE(view.PinchAt(0, 0, 2));
  settle();
  EXPECT_NE(view.WorkerPid(), first);
  EXPECT_EQ(view.State(), Shown::kPage) << view.Error();
  EXPECT_EQ(view.PageHeight(), 1040) << "the details were not laid out as the reader left them";
  EXPECT_EQ(red_rows(Picture(view)), pagetest::kViewHeight - 40) << "the opened details is not drawn open, zoomed";

  // The first summary, 10 page pixels down, lies 20 view pixels down.
  view.Tap(100, 20);
  settle();
  EXPECT_EQ(view.PageHeight(), pagetest::kViewHeight) << "the tap did not close the details it opened";
  EXPECT_EQ(red_rows(Picture(view)), 0);
}

// A worker that spins while its page is shown and idle, its SIGXCPU
// blocked (the test build's, once it drew a page that asks for it), is
// ended by the application watching it, and the page stays; moved, a fresh
// worker draws it there.
TEST_F(PageWorkerTest, AShownPageStaysWhenItsIdleWorkerIsEndedForSpinning) {
  std::string spin = "<!-- probe: spin once drawn --><h1>A long page</h1>";
  for (int i = 0; i < 200; ++i) spin += "<p>Line " + std::to_string(i) + " of a long page.</p>";
  Write("spin.html", spin);
  page::WorkerOptions options = Options();
  options.seconds = kRoomySeconds;
  options.program = page::DefaultWorkerProgram() + "_probe";
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                      page::LoaderLimits{2u << 20, 60}, options);
  view.Open(host + "/spin.html");
  RunLikeTheLoop(view, kRoomySeconds);
  ASSERT_EQ(view.State(), Shown::kPage) << view.Error();
  const std::vector<uint8_t> top = Picture(view);
  const pid_t first = view.WorkerPid();
  ASSERT_GT(first, 0);
  // Ticked as input would tick it: the idle worker is looked at each time.
  const auto start = Clock::now();
  while (view.WorkerPid() == first && Seconds(start) < kRoomySeconds) {
    view.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  ASSERT_NE(view.WorkerPid(), first) << "the spinning worker was not ended";
  EXPECT_EQ(view.State(), Shown::kPage) << view.Error();
  EXPECT_TRUE(Picture(view) == top) << "the page was not kept as drawn";
  ASSERT_TRUE(view.ScrollBy(100));
  RunLikeTheLoop(view, kRoomySeconds);
  EXPECT_EQ(view.State(), Shown::kPage) << view.Error();
  EXPECT_EQ(view.Scroll(), 100);
  EXPECT_FALSE(Picture(view) == top) << "the page was not drawn at its new place";
}

volatile sig_atomic_t g_signals_from_worker = 0;

// What the worker may still do once its filter is in, tried by the test
// build of it: what it may not do fails with EACCES (files, sockets) or
// EPERM (SIGXCPU's action), or ends it (SIGSYS); signalling itself and
// reading its limits still work. A worker that could
// signal this process would be free to stop or kill the application.
TEST(PageWorkerFilter, TheWorkerReachesNoFileSocketOrOtherProcessAndCannotRaiseItsLimits) {
  struct sigaction counted {}, before{};
  counted.sa_handler = [](int) { g_signals_from_worker = g_signals_from_worker + 1; };
  sigemptyset(&counted.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &counted, &before), 0);
  page::WorkerOptions options;
  options.program = page::DefaultWorkerProgram() + "_probe";
  page::PageWorker worker(pagetest::TheStylesheet().text, QM_PAGE_FONT_DIR, options);
  // A file that exists and a process without the filter may read.
  const std::string readable = QM_PAGE_FONT_DIR "/DejaVuSans.ttf";
  ASSERT_TRUE(std::ifstream(readable).good());
  const int self = -1;  // the worker's own pid, known once it runs
  const struct {
    const char* name;
    page::ProbeAct act;
    int target;
    const char* outcome;  // "errno N" for a reply, else words of the failure
  } cases[] = {
      {"opening a file", page::ProbeAct::kOpen, 0, "errno 13"},
      {"making a socket", page::ProbeAct::kSocket, 0, "errno 13"},
      {"looking a file up", page::ProbeAct::kStat, 0, "errno 13"},
      {"looking a file up by statx", page::ProbeAct::kStatx, 0, "errno 13"},
      {"asking whether a file can be read", page::ProbeAct::kAccess, 0, "errno 13"},
      {"asking so by faccessat2", page::ProbeAct::kAccessAt, 0, "errno 13"},
      // Not a link: EINVAL (22) were the call let through.
      {"reading a link", page::ProbeAct::kReadLink, 0, "errno 13"},
      // SIGXCPU keeps the action that ends the worker (EPERM).
      {"ignoring SIGXCPU", page::ProbeAct::kIgnoreCpuSignal, 0, "errno 1"},
      {"reading its CPU limit", page::ProbeAct::kReadCpuLimit, 0, "errno 0"},
      // Ended by the filter (SIGSYS).
      {"raising its CPU limit", page::ProbeAct::kRaiseCpuLimit, 0, "a call it may not make"},
      {"signalling the application", page::ProbeAct::kSignal, getpid(), "a call it may not make"},
      // No executable memory: code smuggled in as data stays data.
      {"mapping executable memory", page::ProbeAct::kMapExecutable, 0, "a call it may not make"},
      {"making memory executable", page::ProbeAct::kMakeExecutable, 0, "a call it may not make"},
      {"mapping the shared memory executable", page::ProbeAct::kMapSharedExecutable, 0, "a call it may not make"},
      // Ended by the signal itself (SIGUSR1), which the filter let through.
      {"signalling itself", page::ProbeAct::kSignal, self, "the page engine crashed"},
  };
  for (const auto& c : cases) {
    int target = c.target;
    if (target == self) {
      // Started by a first probe.
      worker.Probe(page::ProbeAct::kReadCpuLimit, "", 0);
      page::Reply started;
      ASSERT_EQ(AwaitOutcome(worker, &started), "") << c.name;
      target = worker.Pid();
    }
    ASSERT_NE(worker.Probe(c.act, readable, target), 0u) << c.name;
    page::Reply reply;
    std::string outcome = AwaitOutcome(worker, &reply);
    if (outcome.empty()) {
      ASSERT_EQ(reply.kind, page::MessageKind::kProbed) << c.name;
      outcome = "errno " + std::to_string(reply.probe_errno);
      EXPECT_EQ(outcome, c.outcome) << c.name;
    } else {
      EXPECT_NE(outcome.find(c.outcome), std::string::npos) << c.name << ": " << outcome;
    }
  }
  // A signal sent is delivered at the latest as the system call that read
  // the worker's answer returned.
  EXPECT_EQ(g_signals_from_worker, 0) << "the worker signalled the application";
  sigaction(SIGUSR1, &before, nullptr);
}

// What this process writes to its standard error while it lives, kept in a
// file instead.
class CapturedStandardError {
 public:
  CapturedStandardError() : m_file(std::tmpfile()), m_saved(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    if (m_file) dup2(fileno(m_file), STDERR_FILENO);
  }
  ~CapturedStandardError() { Restore(); }
  // Ends the capture; what was written.
  std::string Text() {
    Restore();
    std::string text;
    if (!m_file) return "(no file to capture standard error)";
    std::rewind(m_file);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;) text.append(buffer, n);
    return text;
  }

 private:
  void Restore() {
    if (m_saved < 0) return;
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    m_saved = -1;
  }
  std::FILE* m_file;
  int m_saved;
};

// The worker's standard error reaches this process's only as lines of its
// own, each prefixed with the worker's name and pid, its control bytes
// (C1 ones and bytes that are not UTF-8 too) escaped (an escape sequence
// would drive the terminal; a line break would forge a line), empty lines
// left out, each line cut at its bound and the whole at the worker's,
// counted as written (prefixes and escapes too); a last line without its
// end is written when the worker goes.
TEST(PageWorkerErrors, TheWorkersStandardErrorComesAsItsOwnEscapedAndBoundedLines) {
  page::WorkerOptions options;
  options.program = page::DefaultWorkerProgram() + "_probe";
  const struct {
    std::string bytes;
    int times;
  } writes[] = {
      {"an ordinary line\n", 1},
      {"\x1b[2J\x1b]0;title\x07 and a return\r\n", 1},
      // U+009B (ESC [ in one) as UTF-8 and as a raw byte.
      {"\xc2\x9b" "2J and \x9b" "31m\n", 1},
      {std::string(3000, 'x') + "\n", 1},
      // 64 KiB of empty lines: nothing to write.
      {std::string(4096, '\n'), 16},
      // 200,000 bytes, past the worker's bound.
      {std::string(99, 'f') + "\n", 2000},
  };
  CapturedStandardError captured;
  pid_t flooding = -1, ending = -1;
  {
    page::PageWorker worker(pagetest::TheStylesheet().text, QM_PAGE_FONT_DIR, options);
    page::Reply reply;
    for (const auto& w : writes) {
      ASSERT_NE(worker.Probe(page::ProbeAct::kWriteError, w.bytes, w.times), 0u);
      ASSERT_NO_FATAL_FAILURE(AwaitReply(worker, &reply));
      EXPECT_EQ(reply.probe_errno, 0);
    }
    flooding = worker.Pid();
  }
  {
    page::PageWorker worker(pagetest::TheStylesheet().text, QM_PAGE_FONT_DIR, options);
    page::Reply reply;
    ASSERT_NE(worker.Probe(page::ProbeAct::kWriteError, "last words", 1), 0u);
    ASSERT_NO_FATAL_FAILURE(AwaitReply(worker, &reply));
    ending = worker.Pid();
  }
  const std::string text = captured.Text();
  const std::string first = "qmpageworker[" + std::to_string(flooding) + "]: ";
  const std::string second = "qmpageworker[" + std::to_string(ending) + "]: ";
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 6u) << text.substr(0, 2000);
  EXPECT_EQ(lines[0], first + "an ordinary line");
  EXPECT_EQ(lines[1], first + "\\x1b[2J\\x1b]0;title\\x07 and a return\\r");
  EXPECT_EQ(lines[2], first + "\\xc2\\x9b2J and \\x9b31m");
  EXPECT_EQ(lines[3], first + std::string(page::kMaxWorkerErrorLineBytes, 'x') + " [cut]");
  EXPECT_EQ(lines[4], first + std::string(99, 'f'));
  EXPECT_EQ(lines.back(), second + "last words");
  size_t flood = 0, left_out = 0, written = 0;
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.rfind(first, 0) == 0 || line.rfind(second, 0) == 0) << "a line not the worker's: " << line;
    EXPECT_NE(line, first) << "an empty line written";
    flood += line == first + std::string(99, 'f');
    left_out += line == first + "(past 65536 bytes: the rest is left out)";
    if (line.rfind(first, 0) == 0) written += line.size() + 1;
    for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "a control byte in: " << line;
  }
  // The first worker's lines fill its bound, their prefixes counted, less
  // at most the room kept for the last line and one line of the flood.
  EXPECT_LE(written, page::kMaxWorkerErrorBytes);
  EXPECT_GE(written + 256 + first.size() + 100, page::kMaxWorkerErrorBytes);
  EXPECT_GT(flood, 500u);
  EXPECT_EQ(left_out, 1u);
}

// The times this thread has slept (blocked) so far: the kernel's count of
// its voluntary context switches.
long ThreadWaits() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// AwaitOutcome that also keeps the most times one step slept: a step is a
// few calls that never block, so a write that waited for standard error
// shows as sleeps. Counted, not timed: a loaded machine may preempt a step,
// which is no wait of its own.
std::string AwaitOutcomeCountingWaits(page::PageWorker& worker, page::Reply* reply, long* most_waits) {
  std::string failure;
  const auto start = Clock::now();
  page::PageWorker::Event event = page::PageWorker::Event::kNone;
  while (event == page::PageWorker::Event::kNone && Seconds(start) < 30) {
    const long before = ThreadWaits();
    event = worker.Step(reply, &failure);
    *most_waits = std::max(*most_waits, ThreadWaits() - before);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (event == page::PageWorker::Event::kNone) return "no answer in 30 s";
  return event == page::PageWorker::Event::kReply ? "" : failure;
}

// Steps an idle worker until the application has read all its standard
// error's pipe can hold (the worker wrote it before its last reply): a
// pipe holds 64 KiB, a step reads 16 KiB.
void ReadWorkersStandardError(page::PageWorker& worker) {
  page::Reply reply;
  std::string failure;
  for (size_t read = 0; read < 4 * (64u << 10); read += page::kWorkerErrorDrainBytes) worker.Step(&reply, &failure);
}

// Standard error a pipe nobody reads (a paused pager, a stuck logger), a
// terminal nobody reads (poll calls it writable while it has any room, and
// a write that waited would then wait for the whole line) or one whose
// output is stopped: the worker's lines never make the application wait.
// The worker's 64 KiB of empty lines and a flood of long lines go while the
// page is laid out and drawn; what standard error does not take waits in
// its queue (bounded here to two of the flood's lines), the lines that find
// it full are dropped, and once the reader takes lines again, the rest of
// a line begun goes first, then those that waited, and then one says how
// many were left out, so the reader sees whole lines and the count of
// every line that is not there.
// A write that waited would hang the test for good: the alarm ends it then.
TEST(PageWorkerErrors, AStandardErrorThatTakesNothingNeverHoldsTheLoop) {
  page::WorkerOptions options;
  options.program = page::DefaultWorkerProgram() + "_probe";
  test::StuckOutput kinds[] = {{"a pipe nobody reads"}, {"a terminal nobody reads"}, {"a stopped terminal"}};
  ASSERT_TRUE(test::PipeNobodyReads(&kinds[0], 8192));
  ASSERT_TRUE(test::TerminalNobodyReads(&kinds[1], false, false)) << std::strerror(errno);
  ASSERT_TRUE(test::TerminalNobodyReads(&kinds[2], true, false)) << std::strerror(errno);
  core::StandardLines::Err().SetBound(4096);
  core::StandardLines::Err().Engage();
  for (test::StuckOutput& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(kind.write_end, STDERR_FILENO), STDERR_FILENO);
    alarm(240);
    // Long lines (each DEL escaped as four bytes: 2 KiB a line), far more
    // than a terminal holds (about 20 KiB) and each more than the room it
    // may have left, which a write that waited would wait to fill.
    const int kLines = 100;
    const std::string flood(480, '\x7f');
    std::string outcome, seen;
    pid_t pid = -1;
    long most_waits = 0;
    {
      page::PageWorker worker(pagetest::TheStylesheet().text, QM_PAGE_FONT_DIR, options);
      page::Reply reply;
      const char* steps[] = {"newlines", "lines", "the page", "its draw"};
      uint32_t asked[] = {
          worker.Probe(page::ProbeAct::kWriteError, std::string(4096, '\n'), 16),
          worker.Probe(page::ProbeAct::kWriteError, flood + "\n", kLines),
          worker.Load(pagetest::kWidth, pagetest::kViewHeight, "about:blank", "<p>The page</p>"),
          worker.Draw(0, 0, 0, pagetest::kWidth, pagetest::kViewHeight),
      };
      for (size_t i = 0; i < std::size(asked) && outcome.empty(); ++i) {
        outcome = asked[i] ? AwaitOutcomeCountingWaits(worker, &reply, &most_waits) : "not asked";
        if (outcome.empty() && reply.sequence != asked[i]) outcome = "another answer";
        if (!outcome.empty()) outcome = std::string(steps[i]) + ": " + outcome;
      }
      pid = worker.Pid();
      // Every line the worker wrote is offered before the reader reads:
      // what was not taken then is left out.
      ReadWorkersStandardError(worker);
      // The reader takes lines again: the rest of a line begun goes first,
      // then the next ones.
      if (kind.stopped) tcflow(kind.write_end, TCOON);
      seen = test::ReadAllComing(kind.read_end);
      if (outcome.empty() && worker.Probe(page::ProbeAct::kWriteError, "after\n", 1) != 0)
        outcome = AwaitOutcome(worker, &reply);
      ReadWorkersStandardError(worker);
    }
    alarm(0);
    // What the worker's end said goes before the test's descriptor is back.
    core::StandardLines::Err().Finish(60);
    core::StandardLines::Err().Engage();
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(kind.write_end);
    seen += test::ReadAllComing(kind.read_end);
    close(kind.read_end);
    ASSERT_EQ(outcome, "");
    // The same bound as for a worker's end: a step that waited for a line
    // slept hundreds of times.
    EXPECT_LT(most_waits, 10) << "a step of the application's loop waited";
    // Whole lines: those of the flood taken and the counts of those left
    // out, which add up to the flood, and last the line after.
    const std::string prefix = "qmpageworker[" + std::to_string(pid) + "]: ";
    const std::string flood_line = prefix + core::EscapedLine(flood);
    const std::string left_out = " left out: the standard error took no more)";
    std::vector<std::string> lines;
    std::istringstream in(seen);
    for (std::string line; std::getline(in, line);) {
      if (kind.terminal) line.erase(line.find_last_not_of('\r') + 1);
      lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 2u) << seen.substr(0, 4000);
    EXPECT_EQ(lines.back(), prefix + "after");
    size_t taken = 0, dropped = 0, notices = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line == flood_line) {
        ++taken;
      } else if (line.rfind(prefix + "(", 0) == 0 && line.size() > left_out.size() &&
                 line.compare(line.size() - left_out.size(), left_out.size(), left_out) == 0) {
        dropped += std::strtoul(line.c_str() + prefix.size() + 1, nullptr, 10);
        ++notices;
      } else {
        ADD_FAILURE() << "not a whole line of the worker's: " << line.substr(0, 200);
      }
    }
    EXPECT_GE(notices, 1u) << "standard error took every line: nothing was left out";
    EXPECT_EQ(taken + dropped, size_t(kLines)) << taken << " taken, " << dropped << " said left out";
  }
  core::StandardLines::Err().Finish(0);
  core::StandardLines::Err().SetBound(core::StandardLines::kDefaultBound);
}

// Standard error that fails every write (/dev/full) or a pipe whose reader
// has gone (a write raises SIGPIPE, which would end the application): the
// worker's lines are dropped, the application lives on and its loop goes
// on.
TEST(PageWorkerErrors, AStandardErrorThatFailsNeitherEndsNorHoldsTheApplication) {
  page::WorkerOptions options;
  options.program = page::DefaultWorkerProgram() + "_probe";
  int gone[2];
  ASSERT_EQ(pipe2(gone, O_CLOEXEC), 0);
  close(gone[0]);
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const struct {
    const char* name;
    int fd;
  } cases[] = {{"/dev/full", full}, {"a pipe whose reader has gone", gone[1]}};
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  std::string outcomes;
  core::StandardLines::Err().Engage();
  for (const auto& c : cases) {
    dup2(c.fd, STDERR_FILENO);
    page::PageWorker worker(pagetest::TheStylesheet().text, QM_PAGE_FONT_DIR, options);
    page::Reply reply;
    std::string outcome = worker.Probe(page::ProbeAct::kWriteError, "a line of the worker's\n", 200) != 0
                              ? AwaitOutcome(worker, &reply)
                              : "not asked";
    if (outcome.empty())
      outcome = worker.Load(pagetest::kWidth, pagetest::kViewHeight, "about:blank", "<p>x</p>") != 0
                    ? AwaitOutcome(worker, &reply)
                    : "not asked";
    if (!outcome.empty()) outcomes += std::string(c.name) + ": " + outcome + "\n";
    core::StandardLines::Err().Finish(60);
    core::StandardLines::Err().Engage();
  }
  core::StandardLines::Err().Finish(0);
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(gone[1]);
  close(full);
  EXPECT_EQ(outcomes, "");
}

// Stand-ins for the worker, each a script: the end of the socket must
// never make the application wait for the process, and each ending is
// told in words.
TEST(PageWorkerEnd, AnEndingWorkerIsNeverWaitedForAndItsEndIsToldInWords) {
  char folder_template[] = "/tmp/qm-worker-end-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  const struct {
    const char* name;
    const char* script;  // nullptr: no program at all
    const char* failure;
  } cases[] = {
      // Its socket closes and it lives on: it is ended, not waited for.
      {"closes its socket and lives on", "exec 3>&-\nexec sleep 60\n", "the page engine stopped"},
      {"ends for want of memory", "exit 86\n", "the page needs too much memory"},
      // No path in the words: the reader knows nothing of the program.
      {"is missing", nullptr, "the page engine could not be started: No such file or directory"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    page::WorkerOptions options;
    options.program = folder + "/worker" + std::to_string(i);
    if (c.script) {
      std::ofstream(options.program) << "#!/bin/sh\n" << c.script;
      ASSERT_EQ(chmod(options.program.c_str(), 0755), 0);
    }
    page::PageWorker worker(pagetest::TheStylesheet().text, QM_PAGE_FONT_DIR, options);
    worker.Load(pagetest::kWidth, pagetest::kViewHeight, "about:blank", "");
    page::Reply reply;
    std::string failure;
    long most_waits = 0;
    page::PageWorker::Event event = page::PageWorker::Event::kNone;
    const auto start = Clock::now();
    while (event == page::PageWorker::Event::kNone && Seconds(start) < 30) {
      const long before = ThreadWaits();
      event = worker.Step(&reply, &failure);
      most_waits = std::max(most_waits, ThreadWaits() - before);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(event, page::PageWorker::Event::kFailed) << c.name;
    EXPECT_EQ(failure, c.failure) << c.name;
    // A step is a few calls that never block; waiting for the process slept
    // a hundred times. Counted, not timed: a loaded machine may preempt a
    // step, which is no wait of its own.
    EXPECT_LT(most_waits, 10) << c.name;
    std::remove(options.program.c_str());
  }
  rmdir(folder.c_str());
}

// A process's limits by name ("Max cpu time"): soft and hard, as
// /proc/PID/limits writes them ("8", "unlimited").
std::map<std::string, std::pair<std::string, std::string>> LimitsOf(pid_t pid) {
  std::map<std::string, std::pair<std::string, std::string>> limits;
  std::ifstream limits_file("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits_file, line);) {
    if (line.size() < 26) continue;
    std::istringstream values(line.substr(26));
    std::string soft, hard;
    values >> soft >> hard;
    limits[line.substr(0, line.find_last_not_of(' ', 25) + 1)] = {soft, hard};
  }
  return limits;
}

// The worker may not set its CPU-time limit: the application gives each
// request its seconds on top of what the worker used before it, so a
// worker that has used more than one request's seconds in all still works,
// and an idle worker a second or two.
TEST(PageWorkerStart, EachRequestGetsItsSecondsOfCpuTimeOnTopOfWhatTheWorkerUsed) {
  page::WorkerOptions options;
  options.seconds = 10;
  options.program = page::DefaultWorkerProgram() + "_probe";
  page::PageWorker worker(pagetest::TheStylesheet().text, QM_PAGE_FONT_DIR, options);
  page::Reply reply;
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(worker.Probe(page::ProbeAct::kSpin, "", 800), 0u);
    ASSERT_NO_FATAL_FAILURE(AwaitReply(worker, &reply));
  }
  long utime = 0, stime = 0;
  std::ifstream stat("/proc/" + std::to_string(worker.Pid()) + "/stat");
  std::string field;
  for (int i = 1; i <= 15 && stat >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  // The kernel gives user and system time each in whole clock ticks, cut
  // down: together they may fall short of the 2.4 s spun by less than two.
  const long ticks = sysconf(_SC_CLK_TCK);
  ASSERT_GT(utime + stime + 2, 2400 * ticks / 1000) << utime << " + " << stime << " ticks of " << ticks << " a second";
  const double used = double(utime + stime) / double(ticks);
  const auto soft = [&] { return std::atol(LimitsOf(worker.Pid())["Max cpu time"].first.c_str()); };
  // Idle: two seconds on top of the whole seconds used (a tick's rounding
  // aside).
  EXPECT_GE(soft(), 2 + 2) << "after " << used << " s of CPU time";
  EXPECT_LE(soft(), long(used) + 3) << "after " << used << " s of CPU time";
  // A request, from when it is asked: its 10 s and a second's rounding.
  ASSERT_NE(worker.Probe(page::ProbeAct::kReadCpuLimit, "", 0), 0u);
  EXPECT_GE(soft(), 2 + 11) << "after " << used << " s of CPU time";
  EXPECT_LE(soft(), long(used) + 2 + 11) << "after " << used << " s of CPU time";
  ASSERT_NO_FATAL_FAILURE(AwaitReply(worker, &reply));
}

// The CPU bound holds for a worker that is idle (nothing asked, so no time
// bound of the application's runs) and spins: one that tried to ignore
// SIGXCPU keeps its default action, which ends it at the limit lowered for
// an idle worker; one that blocked it is ended by the application, woken
// by the alarm on the idle worker's CPU clock, which it sleeps on.
TEST(PageWorkerStart, AWorkerThatSpinsWhileIdleIsEndedWhateverItDidToSigxcpu) {
  const struct {
    const char* name;
    page::ProbeAct act;
    int probe_errno;
  } cases[] = {{"ignoring SIGXCPU", page::ProbeAct::kIgnoreCpuSignal, EPERM},
               {"blocking SIGXCPU", page::ProbeAct::kBlockCpuSignal, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page::WorkerOptions options;
    options.program = page::DefaultWorkerProgram() + "_probe";
    page::PageWorker worker(pagetest::TheStylesheet().text, QM_PAGE_FONT_DIR, options);
    page::Reply reply;
    ASSERT_NE(worker.Probe(c.act, "", 0), 0u);
    ASSERT_NO_FATAL_FAILURE(AwaitReply(worker, &reply));
    EXPECT_EQ(reply.probe_errno, c.probe_errno);
    // A minute of CPU time once it answered: far past what it may use idle.
    ASSERT_NE(worker.Probe(page::ProbeAct::kSpinIdle, "", 60000), 0u);
    ASSERT_NO_FATAL_FAILURE(AwaitReply(worker, &reply));
    ASSERT_FALSE(worker.Awaiting());
    if (c.act == page::ProbeAct::kBlockCpuSignal) {
      std::vector<pollfd> alarm;
      worker.WatchSources(&alarm);
      ASSERT_EQ(alarm.size(), 1u) << "nothing wakes a caller that sleeps while the worker is idle";
      ASSERT_EQ(poll(alarm.data(), alarm.size(), 60000), 1) << "the idle worker spun on for a minute unnoticed";
    }
    std::string failure;
    page::PageWorker::Event event = page::PageWorker::Event::kNone;
    const auto start = Clock::now();
    while (event == page::PageWorker::Event::kNone && Seconds(start) < 60) {
      event = worker.Step(&reply, &failure);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(event, page::PageWorker::Event::kFailed) << "the idle worker spun on for a minute";
    EXPECT_EQ(failure, "the page engine was stopped for using the processor while idle");
  }
}

// A started worker, ready for pages: its bounds are the kernel's from the
// start (the address space only outside the sanitizer builds, where the
// application watches its resident memory instead), and it has loaded
// none of the application's graphics, window, network or core libraries,
// whose loading made up most of a start.
TEST(PageWorkerStart, AStartedWorkerIsBoundedAndLoadsNothingButTheEngine) {
  page::WorkerOptions options;
  options.seconds = 7;
  options.memory_bytes = size_t(300) << 20;
  page::PageWorker worker(pagetest::TheStylesheet().text, QM_PAGE_FONT_DIR, options);
  ASSERT_NE(worker.Load(pagetest::kWidth, pagetest::kViewHeight, "about:blank", ""), 0u);
  page::Reply reply;
  ASSERT_NO_FATAL_FAILURE(AwaitReply(worker, &reply));
  ASSERT_GT(worker.Pid(), 0);
  const std::string proc = "/proc/" + std::to_string(worker.Pid());

  std::map<std::string, std::pair<std::string, std::string>> limits = LimitsOf(worker.Pid());
  ASSERT_TRUE(limits.count("Max cpu time")) << "no limits read for the worker";
  // Idle once it answered: its CPU limit is two seconds past the whole
  // seconds it used (raised by a page's seconds at each request).
  EXPECT_GE(std::atol(limits["Max cpu time"].first.c_str()), 2);
  EXPECT_LE(std::atol(limits["Max cpu time"].first.c_str()), 5);
  EXPECT_EQ(limits["Max core file size"], std::make_pair(std::string("0"), std::string("0")));
  if (!page::SanitizedBuild()) {
    const std::string bytes = std::to_string(size_t(300) << 20);
    EXPECT_EQ(limits["Max address space"], std::make_pair(bytes, bytes));
  }

  std::ifstream maps(proc + "/maps");
  std::set<std::string> loaded;
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.rfind('/');
    if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) loaded.insert(line.substr(slash + 1));
  }
  ASSERT_FALSE(loaded.empty()) << "no mappings read for the worker";
  for (const std::string& library : loaded) {
    for (const char* unwanted : {"libGL", "libEGL", "libX", "libxcb", "libqmcore", "libqmframework", "libqmglview",
                                 "libqmimage", "libproj", "libcurl", "libgnutls", "libssl", "libsqlite"})
      EXPECT_NE(library.rfind(unwanted, 0), 0u) << "the worker loaded " << library;
  }
}

// Starts `worker` while this process holds a file and a pipe open without
// close-on-exec, and checks that the started worker holds its standard
// error (the pipe the application reads), its socket and its shared memory,
// and nothing else.
void HoldsOnlyItsOwnDescriptors(page::PageWorker& worker) {
  const int null_fd = open("/dev/null", O_RDONLY);
  int pipe_fds[2];
  ASSERT_GE(null_fd, 0);
  ASSERT_EQ(pipe(pipe_fds), 0);
  const bool asked = worker.Load(pagetest::kWidth, pagetest::kViewHeight, "about:blank", "") != 0;
  page::Reply reply;
  const std::string outcome = asked ? AwaitOutcome(worker, &reply) : "not started";
  std::map<int, std::string> held;
  const std::string folder = "/proc/" + std::to_string(worker.Pid()) + "/fd";
  if (DIR* dir = outcome.empty() ? opendir(folder.c_str()) : nullptr) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      char target[256] = {};
      const ssize_t n = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
      held[std::atoi(entry->d_name)] = n > 0 ? std::string(target, size_t(n)) : "?";
    }
    closedir(dir);
  }
  close(null_fd);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  ASSERT_EQ(outcome, "");
  ASSERT_FALSE(held.empty()) << "no descriptors read for the worker";
  std::string listed;
  for (const auto& [fd, target] : held) listed += " " + std::to_string(fd) + ": " + target;
  ASSERT_EQ(held.size(), 3u) << listed;
  EXPECT_EQ(held[2].rfind("pipe:", 0), 0u) << listed;
  EXPECT_EQ(held[3].rfind("socket:", 0), 0u) << listed;
  EXPECT_EQ(held[4].rfind("/memfd:page-pixels", 0), 0u) << listed;
}

TEST(PageWorkerStart, AStartedWorkerHoldsOnlyItsSocketMemoryAndStandardError) {
  page::PageWorker worker(pagetest::TheStylesheet().text, QM_PAGE_FONT_DIR);
  HoldsOnlyItsOwnDescriptors(worker);
}

// A process's /proc/PID/status fields by name ("CapEff": "0000000000000000").
std::map<std::string, std::string> StatusOf(pid_t pid) {
  std::map<std::string, std::string> fields;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const size_t value = line.find_first_not_of(" \t", colon + 1);
    fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
  }
  return fields;
}

// Started by root (as these tests run), the worker keeps no capability: a
// page that took it over could otherwise use them on what its filter lets
// through (a signal, a mapping). Every set is empty, the bounding set too,
// so no later exec could bring one back; its filter is in after that (the
// filter refuses the calls that give them up).
TEST(PageWorkerStart, AWorkerStartedByRootHoldsNoCapability) {
  const auto own = StatusOf(getpid());
  // What the test can show rests on what this process holds: root's full
  // sets, or without CAP_SETPCAP a bounding set the worker cannot empty.
  const bool root = std::strtoull(own.at("CapEff").c_str(), nullptr, 16) != 0;
  EXPECT_TRUE(root) << "not run as root: the worker has no capability to give up (CapEff " << own.at("CapEff") << ")";
  page::PageWorker worker(pagetest::TheStylesheet().text, QM_PAGE_FONT_DIR);
  page::Reply reply;
  ASSERT_NE(worker.Load(pagetest::kWidth, pagetest::kViewHeight, "about:blank", "<p>x</p>"), 0u);
  ASSERT_NO_FATAL_FAILURE(AwaitReply(worker, &reply));
  const auto status = StatusOf(worker.Pid());
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"})
    EXPECT_EQ(status.count(set) ? status.at(set) : "(missing)", "0000000000000000") << set;
  EXPECT_EQ(status.count("NoNewPrivs") ? status.at("NoNewPrivs") : "", "1");
  EXPECT_EQ(status.count("Seccomp") ? status.at("Seccomp") : "", "2");
}

// A worker started once the CPU alarm has blocked its signal in the
// starting thread (as every worker after the application's first is), and
// with another signal blocked there too: it starts with none of them
// blocked, so a signal sent to it is never held for good.
TEST(PageWorkerStart, AWorkerStartsWithNoSignalOfTheStartingThreadBlocked) {
  page::CpuAlarm alarm;
  ASSERT_TRUE(alarm.Arm(getpid(), uint64_t(3600) * 1000000));
  sigset_t other, was;
  sigemptyset(&other);
  sigaddset(&other, SIGUSR2);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &other, &was), 0);
  page::PageWorker worker(pagetest::TheStylesheet().text, QM_PAGE_FONT_DIR);
  page::Reply reply;
  ASSERT_NE(worker.Load(pagetest::kWidth, pagetest::kViewHeight, "about:blank", "<p>x</p>"), 0u);
  ASSERT_NO_FATAL_FAILURE(AwaitReply(worker, &reply));
  const auto status = StatusOf(worker.Pid());
  sigset_t blocked;
  pthread_sigmask(SIG_SETMASK, &was, &blocked);
  ASSERT_EQ(status.count("SigBlk"), 1u);
  const uint64_t worker_blocked = std::strtoull(status.at("SigBlk").c_str(), nullptr, 16);
  int blocked_here = 0;
  for (int signal = 1; signal <= 64; ++signal) {
    if (sigismember(&blocked, signal) != 1) continue;
    ++blocked_here;
    EXPECT_EQ(worker_blocked & (uint64_t(1) << (signal - 1)), 0u) << "signal " << signal << " blocked in the worker";
  }
  EXPECT_GE(blocked_here, 2) << "the alarm blocked nothing";
}

// The worker started as on a kernel without close_range, or in a container
// whose filter refuses it: a filter put in before the worker's exec makes
// the call fail as each would, and the worker still closes all the rest.
TEST(PageWorkerStart, AWorkerWhoseCloseRangeFailsStillHoldsOnlyItsOwnDescriptors) {
  const struct {
    const char* name;
    int refusal;
  } cases[] = {{"a kernel before close_range (ENOSYS)", ENOSYS}, {"a container's older filter (EPERM)", EPERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(setenv("QM_CLOSE_RANGE_ERRNO", std::to_string(c.refusal).c_str(), 1), 0);
    page::WorkerOptions options;
    options.program = page::DefaultWorkerProgram() + "_without_close_range";
    page::PageWorker worker(pagetest::TheStylesheet().text, QM_PAGE_FONT_DIR, options);
    HoldsOnlyItsOwnDescriptors(worker);
    unsetenv("QM_CLOSE_RANGE_ERRNO");
    // The worker runs under the refusing filter and its own.
    std::ifstream status("/proc/" + std::to_string(worker.Pid()) + "/status");
    std::string line, filters;
    while (std::getline(status, line))
      if (line.rfind("Seccomp_filters:", 0) == 0) filters = line.substr(16);
    EXPECT_EQ(std::atoi(filters.c_str()), 2) << "filters: " << filters;
  }
}

// Without close_range and without /proc, a descriptor this process opened
// before it lowered its descriptor limit lies above that limit, and still
// does not reach the worker: it closes every open one within its
// descriptor table, whatever the limits. The soft limit lowered alone (the
// hard one still above the descriptor), and both (nothing but the table
// tells where to look; each case runs in a process of its own).
TEST(PageWorkerStart, WithoutCloseRangeOrProcADescriptorAboveTheLimitsIsClosedToo) {
  rlimit was{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
  const rlim_t lowered = 256;
  ASSERT_GT(was.rlim_max, lowered + 64) << "the hard descriptor limit leaves no room above the lowered soft one";
  const int high = int(std::min<rlim_t>(was.rlim_max - 1, 15000));
  const struct {
    const char* name;
    rlimit limit;
  } cases[] = {{"the soft limit lowered", {lowered, was.rlim_max}}, {"both limits lowered", {lowered, lowered}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const rlimit raised{was.rlim_max, was.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    const int null_fd = open("/dev/null", O_RDWR);
    const int above = fcntl(null_fd, F_DUPFD, high);
    close(null_fd);
    ASSERT_EQ(above, high);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &c.limit), 0);
    ASSERT_EQ(setenv("QM_CLOSE_RANGE_ERRNO", std::to_string(ENOSYS).c_str(), 1), 0);
    ASSERT_EQ(setenv("QM_NO_PROC", "1", 1), 0);
    {
      page::WorkerOptions options;
      options.program = page::DefaultWorkerProgram() + "_without_close_range";
      page::PageWorker worker(pagetest::TheStylesheet().text, QM_PAGE_FONT_DIR, options);
      HoldsOnlyItsOwnDescriptors(worker);
    }
    unsetenv("QM_NO_PROC");
    unsetenv("QM_CLOSE_RANGE_ERRNO");
    close(above);
    // A lowered hard limit stays (raising it takes a right the test may
    // lack): that case comes last, and the case's process ends with it.
    if (c.limit.rlim_max == was.rlim_max) ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &was), 0);
  }
}

// Replies the application refuses, each naming what it expected and found:
// the worker may be anyone's once a page has had its way with it.
TEST(PageWorkerReplies, EverySizeCountAndOffsetIsCheckedAgainstWhatWasAsked) {
  const auto message = [](page::MessageKind kind, uint32_t sequence, const std::string& payload) {
    std::string bytes;
    for (uint32_t word : {uint32_t(kind), sequence, uint32_t(payload.size())})
      for (int i = 0; i < 4; ++i) bytes.push_back(char(word >> (8 * i)));
    return bytes + payload;
  };
  const auto ints = [](std::initializer_list<int32_t> values) {
    std::string bytes;
    for (int32_t v : values)
      for (int i = 0; i < 4; ++i) bytes.push_back(char(uint32_t(v) >> (8 * i)));
    return bytes;
  };
  const auto text = [&](const std::string& s) { return ints({int32_t(s.size())}) + s; };
  const auto drawn = [&](int32_t w, int32_t h) {
    page::MessageWriter m(page::MessageKind::kDrawn, 7);
    m.Int(w);
    m.Int(h);
    m.Double(1);
    return m.Finish();
  };
  const page::Asked draw{page::MessageKind::kDrawn, 7, 320, 416};
  const page::Asked load{page::MessageKind::kLoaded, 7};
  const page::Asked block{page::MessageKind::kBlock, 7};
  const page::Asked relaid{page::MessageKind::kRelaid, 7};
  const page::Asked link{page::MessageKind::kLink, 7};
  const size_t memory = size_t(320) * 416 * 4;
  const struct {
    const char* name;
    page::Asked asked;
    std::string bytes;
    const char* error;  // words of the refusal; "" for a reply taken
  } cases[] = {
      {"a picture as asked", draw, drawn(320, 416), ""},
      {"a wider picture", draw, drawn(321, 416), "expected a picture of 320 x 416"},
      {"a picture past the memory", page::Asked{page::MessageKind::kDrawn, 7, 4000, 4000}, drawn(4000, 4000),
       "within 532480 bytes, found 4000 x 4000"},
      {"another request's number", draw, message(page::MessageKind::kDrawn, 8, drawn(320, 416).substr(12)),
       "expected reply 7"},
      {"another kind", load, drawn(320, 416), "of kind 101, found 7 of kind 103"},
      {"a page with 65 pictures", load, message(page::MessageKind::kLoaded, 7, ints({1, 980, 320, 900, 65})),
       "expected at most 64 pictures, found 65"},
      {"a negative page height", load, message(page::MessageKind::kLoaded, 7, ints({1, 980, 320, -1, 0})),
       "found 320 x -1"},
      {"an address past the message", load,
       message(page::MessageKind::kLoaded, 7, ints({1, 980, 320, 900, 1, 50}) + "http://"),
       "at byte 24: expected 50 bytes of a string, found 7"},
      {"an address past its bound", load,
       message(page::MessageKind::kLoaded, 7, ints({1, 980, 320, 900, 1, 9000}) + std::string(9000, 'a')),
       "expected a string of at most 8192 bytes, found a length of 9000"},
      {"a byte left over", load, message(page::MessageKind::kLoaded, 7, text("x").insert(0, ints({0})) + "!"),
       "at byte 9: expected the message's end, found 1 more bytes"},
      {"an outcome neither 0 nor 1", load, message(page::MessageKind::kLoaded, 7, ints({2})), "found 2"},
      {"a page laid out as its viewport asks", load,
       message(page::MessageKind::kLoaded, 7, ints({1, 10000, 10000, 16000, 0, 0})), ""},
      {"a page opening at its fragment's target", load,
       message(page::MessageKind::kLoaded, 7, ints({1, 980, 980, 16000, 0, 1, 15000})), ""},
      {"a page without where its fragment leads", load,
       message(page::MessageKind::kLoaded, 7, ints({1, 980, 980, 16000, 0})),
       "at byte 20: expected 4 bytes of an integer, found 0"},
      {"a fragment leading neither here nor nowhere", load,
       message(page::MessageKind::kLoaded, 7, ints({1, 980, 980, 16000, 0, 3})),
       "at byte 20: expected 0, 1 or 2 for where the fragment leads, found 3"},
      {"a fragment's target above the page", load,
       message(page::MessageKind::kLoaded, 7, ints({1, 980, 980, 16000, 0, 1, -1})),
       "at byte 24: expected a fragment's top of 0..1073741824, found -1"},
      {"a fragment's target without its top", load,
       message(page::MessageKind::kLoaded, 7, ints({1, 980, 980, 16000, 0, 1})),
       "at byte 24: expected 4 bytes of an integer, found 0"},
      {"a fragment the page does not name, with a top", load,
       message(page::MessageKind::kLoaded, 7, ints({1, 980, 980, 16000, 0, 2, 5})),
       "at byte 24: expected the message's end, found 4 more bytes"},
      {"a link within the page", link,
       message(page::MessageKind::kLink, 7, text("http://h/a#x") + ints({1, 1100, 0})), ""},
      {"a link to another page", link, message(page::MessageKind::kLink, 7, text("http://h/b#x") + ints({0, 0})), ""},
      {"a summary tapped, the page laid out again", link,
       message(page::MessageKind::kLink, 7, text("") + ints({0, 1, 320, 2000, 3, 1})), ""},
      {"a summary tapped without the page's size", link,
       message(page::MessageKind::kLink, 7, text("") + ints({0, 1, 320})),
       "at byte 16: expected 4 bytes of an integer, found 0"},
      {"a summary tapped without which details", link,
       message(page::MessageKind::kLink, 7, text("") + ints({0, 1, 320, 2000})),
       "at byte 20: expected 4 bytes of an integer, found 0"},
      {"a details past any page's", link,
       message(page::MessageKind::kLink, 7, text("") + ints({0, 1, 320, 2000, page::kMaxDetailsIndex, 1})),
       "at byte 20: expected a details' index of 0..65535, found 65536"},
      {"a details before the first", link,
       message(page::MessageKind::kLink, 7, text("") + ints({0, 1, 320, 2000, -1, 1})),
       "at byte 20: expected a details' index of 0..65535, found -1"},
      {"a details neither open nor closed", link,
       message(page::MessageKind::kLink, 7, text("") + ints({0, 1, 320, 2000, 3, 2})),
       "at byte 24: expected 0 or 1 for a details closed or open, found 2"},
      {"details neither opened nor not", link, message(page::MessageKind::kLink, 7, text("") + ints({0, 2})),
       "at byte 8: expected 0 or 1 for a summary's details opened or closed, found 2"},
      {"a page laid out again past any height", link,
       message(page::MessageKind::kLink, 7, text("") + ints({0, 1, 320, (1 << 30) + 1})), "found 320 x 1073741825"},
      {"a link without where it leads", link, message(page::MessageKind::kLink, 7, text("http://h/a#x")),
       "at byte 16: expected 4 bytes of an integer, found 0"},
      {"a link's target past any page", link,
       message(page::MessageKind::kLink, 7, text("http://h/a#x") + ints({1, (1 << 30) + 1})),
       "at byte 20: expected a fragment's top of 0..1073741824, found 1073741825"},
      {"a layout wider than a viewport may ask", load,
       message(page::MessageKind::kLoaded, 7, ints({1, 10001, 10001, 900, 0})),
       "at byte 4: expected a layout width of 1..10000, found 10001"},
      {"a layout of no width", load, message(page::MessageKind::kLoaded, 7, ints({1, 0, 320, 900, 0})),
       "expected a layout width of 1..10000, found 0"},
      {"a scale of zero", draw, message(page::MessageKind::kDrawn, 7, ints({320, 416, 0, 0})),
       "expected a positive scale"},
      {"a block as asked", block, message(page::MessageKind::kBlock, 7, ints({1, -8, 120, 300, 40})), ""},
      {"no block there", block, message(page::MessageKind::kBlock, 7, ints({0})), ""},
      {"a block neither found nor not", block, message(page::MessageKind::kBlock, 7, ints({3})),
       "expected 0 or 1 for the block, found 3"},
      {"a block of negative width", block, message(page::MessageKind::kBlock, 7, ints({1, 0, 0, -5, 40})),
       "found -5 x 40 at 0, 0"},
      {"a block far left of any page", block,
       message(page::MessageKind::kBlock, 7, ints({1, -(1 << 30) - 1, 0, 10, 10})), "expected a block within"},
      {"a block cut short", block, message(page::MessageKind::kBlock, 7, ints({1, 0, 0})),
       "at byte 12: expected 4 bytes of an integer, found 0"},
      {"a block with no box after none", block, message(page::MessageKind::kBlock, 7, ints({0, 0})),
       "at byte 4: expected the message's end"},
      {"a relayout with its move", relaid, message(page::MessageKind::kRelaid, 7, ints({980, 4000, -300})), ""},
      {"a relayout without its move", relaid, message(page::MessageKind::kRelaid, 7, ints({980, 4000})),
       "at byte 8: expected 4 bytes of an integer, found 0"},
      {"a relayout moving past any page", relaid,
       message(page::MessageKind::kRelaid, 7, ints({980, 4000, (1 << 30) + 1})), "expected a move of at most"},
      {"a request's kind", load, message(page::MessageKind::kLoad, 7, ""), "found a message of kind 2"},
      {"a length past the bound", load, message(page::MessageKind::kLoaded, 7, "").replace(8, 4, "\xff\xff\xff\x7f"),
       "expected a length of at most 1048576"},
  };
  for (const auto& c : cases) {
    page::MessageStream stream(page::kMaxReplyBytes);
    stream.Feed(c.bytes.data(), c.bytes.size());
    page::MessageHeader header;
    std::string payload, error;
    page::Reply reply;
    const page::MessageStream::Next next = stream.Take(&header, &payload, &error);
    const bool taken = next == page::MessageStream::Next::kMessage &&
                       page::DecodeReply(header, payload, &reply, &error) &&
                       page::ReplyAnswers(c.asked, reply, memory, &error);
    if (*c.error == '\0') {
      EXPECT_TRUE(taken) << c.name << ": " << error;
    } else {
      EXPECT_FALSE(taken) << c.name;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
  }
}

// A request as the worker's loop hands it to its handler: false with the
// error for one that does not read as its kind; its reply appended.
bool HandleRequest(page::WorkerEngine& engine, page::MessageWriter& request, std::string* reply, std::string* error) {
  const std::string bytes = request.Finish();
  page::MessageStream stream(page::kMaxRequestBytes);
  stream.Feed(bytes.data(), bytes.size());
  page::MessageHeader header;
  std::string payload;
  EXPECT_EQ(stream.Take(&header, &payload, error), page::MessageStream::Next::kMessage);
  return engine.Handle(header, payload, reply, error);
}

// Draws the worker's handler refuses, each naming what it found: a scale
// past what any view asks for would make the page rectangle it culls by
// overflow an int (a scale of 1e-300 did, found by the requests' fuzz
// target).
TEST(PageWorkerRequests, ADrawIsRefusedAtAScaleNoViewAsksFor) {
  const int memory = memfd_create("draws", MFD_CLOEXEC);
  ASSERT_GE(memory, 0);
  ASSERT_EQ(ftruncate(memory, 64 * 32 * 4), 0);
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  page::WorkerEngine engine(&fonts, 1 << 20, 1, memory);
  const auto handle = [&](page::MessageWriter& m, std::string* error) {
    std::string reply;
    return HandleRequest(engine, m, &reply, error);
  };
  page::MessageWriter setup(page::MessageKind::kSetup, 1);
  setup.String(pagetest::TheStylesheet().text);
  std::string error;
  ASSERT_TRUE(handle(setup, &error)) << error;
  page::MessageWriter load(page::MessageKind::kLoad, 2);
  load.Int(64);
  load.Int(32);
  load.String("http://127.0.0.1/a.html");
  page::WriteDetailsStates(load, {});
  load.String("<p>a page</p>");
  ASSERT_TRUE(handle(load, &error)) << error;
  const struct {
    double scale;
    const char* error;  // "" for a draw made
  } cases[] = {
      {1, ""},
      {1.0 / page::kMaxLayoutPixels, ""},
      {8192, ""},
      {1e-300, "a draw at scale 0.000000, expected 1/10000..8192"},
      {1e-5, "expected 1/10000..8192"},
      {8193, "a draw at scale 8193.000000"},
      {-1, "a draw of 64 x 32"},
  };
  for (const auto& c : cases) {
    page::MessageWriter draw(page::MessageKind::kDraw, 3);
    draw.Double(0);
    draw.Double(0);
    draw.Double(c.scale);
    draw.Int(64);
    draw.Int(32);
    draw.Int(64 * 32 * 4);
    error.clear();
    const bool drawn = handle(draw, &error);
    EXPECT_EQ(drawn, *c.error == '\0') << c.scale << ": " << error;
    if (*c.error) EXPECT_NE(error.find(c.error), std::string::npos) << c.scale << ": " << error;
  }
  close(memory);
}

// Where a fragment leads, as the worker tells it: a page asked for at a
// fragment says where it opens, and a tapped link to a fragment of the
// page's own address (written as "#section" or with the page's name) says
// where it leads on the page; a link to another page, one without a
// fragment, or one a <base> sends elsewhere, leads off it.
// Hands the engine the request, decoding its one reply into `reply`.
void AskEngine(page::WorkerEngine& engine, page::MessageWriter& request, page::Reply* reply) {
  std::string bytes, error;
  ASSERT_TRUE(HandleRequest(engine, request, &bytes, &error)) << error;
  page::MessageStream stream(page::kMaxReplyBytes);
  stream.Feed(bytes.data(), bytes.size());
  page::MessageHeader header;
  std::string payload;
  ASSERT_EQ(stream.Take(&header, &payload, &error), page::MessageStream::Next::kMessage) << error;
  ASSERT_TRUE(page::DecodeReply(header, payload, reply, &error)) << error;
}

TEST(PageWorkerRequests, ALinkWithinThePageSaysWhereItsFragmentLeadsAndOneOffItDoesNot) {
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  page::WorkerEngine engine(&fonts, 1 << 20, 1, -1);
  const auto ask = [&](page::MessageWriter& request, page::Reply* reply) { AskEngine(engine, request, reply); };
  page::MessageWriter setup(page::MessageKind::kSetup, 1);
  setup.String(pagetest::TheStylesheet().text);
  page::Reply reply;
  std::string bytes, error;
  ASSERT_TRUE(HandleRequest(engine, setup, &bytes, &error)) << error;
  // Five links a line of 20 px each, then the section 1,100 px down.
  constexpr size_t kLinks = 5;
  const std::string links[kLinks] = {"#section", "page.html#section", "other.html#section", "#nowhere", "page.html"};
  std::string html = "<body style=\"margin:0; line-height:20px\">";
  for (const std::string& link : links) html += "<p style=\"margin:0\"><a href=\"" + link + "\">a link</a></p>";
  html += "<div style=\"height:1000px\"></div><h2 id=\"section\" style=\"margin:0\">The section</h2>";
  const std::string address = "http://127.0.0.1/a/page.html";
  const auto load = [&](const std::string& at, const std::string& head, page::Reply* loaded) {
    page::MessageWriter request(page::MessageKind::kLoad, 2);
    request.Int(pagetest::kWidth);
    request.Int(pagetest::kViewHeight);
    request.String(at);
    page::WriteDetailsStates(request, {});
    request.String(head + html);
    ask(request, loaded);
    ASSERT_TRUE(loaded->ok) << loaded->reason;
  };
  load(address + "#section", "", &reply);
  EXPECT_EQ(reply.fragment, page::Fragment::kFound);
  EXPECT_EQ(reply.fragment_top, 1100);
  load(address + "#nowhere", "", &reply);
  EXPECT_EQ(reply.fragment, page::Fragment::kMissing);
  load(address, "", &reply);
  EXPECT_EQ(reply.fragment, page::Fragment::kNone);

  const struct {
    const char* base;  // the page's <base>
    page::Fragment leads[kLinks];
  } pages[] = {
      {"",
       {page::Fragment::kFound, page::Fragment::kFound, page::Fragment::kNone, page::Fragment::kMissing,
        page::Fragment::kNone}},
      {"<base href=\"http://127.0.0.1/b/\">",
       {page::Fragment::kNone, page::Fragment::kNone, page::Fragment::kNone, page::Fragment::kNone,
        page::Fragment::kNone}},
  };
  for (const auto& p : pages) {
    load(address + "#section", p.base, &reply);
    for (size_t i = 0; i < kLinks; ++i) {
      page::MessageWriter request(page::MessageKind::kLinkAt, 3);
      request.Int(5);
      request.Int(int32_t(20 * i + 10));
      ask(request, &reply);
      EXPECT_NE(reply.link.find(links[i]), std::string::npos) << reply.link << " for " << links[i];
      EXPECT_EQ(reply.fragment, p.leads[i]) << links[i] << " on the page with " << p.base;
      if (p.leads[i] == page::Fragment::kFound) EXPECT_EQ(reply.fragment_top, 1100) << links[i];
    }
  }
}

// A tap where no link is opens or closes the <details> whose summary lies
// there: the worker lays the page out again and says its new size; a tap
// beside any summary changes nothing, and one on a link inside a summary
// follows the link.
TEST(PageWorkerRequests, ATapOnASummaryOpensAndClosesItsDetails) {
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  page::WorkerEngine engine(&fonts, 1 << 20, 1, -1);
  const auto ask = [&](page::MessageWriter& request, page::Reply* reply) { AskEngine(engine, request, reply); };
  page::MessageWriter setup(page::MessageKind::kSetup, 1);
  setup.String(pagetest::TheStylesheet().text);
  std::string bytes, error;
  ASSERT_TRUE(HandleRequest(engine, setup, &bytes, &error)) << error;
  // Lines of 20 px: the summaries at y 0 and 20 (the second closed, a link
  // in it), a 1,000 px block in each.
  const std::string html =
      "<meta name=\"viewport\" content=\"width=device-width\"><body style=\"margin:0; line-height:20px\">"
      "<details%s><summary>History</summary><div style=\"height:1000px\"></div></details>"
      "<details><summary><a href=\"/next.html\">a link</a> and words</summary><div style=\"height:1000px\"></div>"
      "</details><p style=\"margin:0\">after</p>";
  const auto load = [&](const char* open, const std::vector<page::DetailsState>& states = {}) {
    char text[512];
    std::snprintf(text, sizeof text, html.c_str(), open);
    page::MessageWriter request(page::MessageKind::kLoad, 2);
    request.Int(pagetest::kWidth);
    request.Int(10);
    request.String("http://127.0.0.1/page.html");
    page::WriteDetailsStates(request, states);
    request.String(text);
    page::Reply loaded;
    ask(request, &loaded);
    EXPECT_TRUE(loaded.ok) << loaded.reason;
    return loaded.height;
  };
  const auto tap = [&](int x, int y) {
    page::MessageWriter request(page::MessageKind::kLinkAt, 3);
    request.Int(x);
    request.Int(y);
    page::Reply reply;
    ask(request, &reply);
    return reply;
  };
  // Closed, each shows its summary alone; <details open> its content too.
  EXPECT_EQ(load(""), 60);
  EXPECT_EQ(load(" open"), 1060);

  load("");
  page::Reply reply = tap(60, 10);
  EXPECT_TRUE(reply.toggled);
  EXPECT_EQ(reply.link, "");
  EXPECT_EQ(reply.height, 1060) << "the first details opened";
  EXPECT_EQ(reply.width, pagetest::kWidth);
  EXPECT_EQ(reply.details.index, 0);
  EXPECT_TRUE(reply.details.open);
  // Its summary's words and the space right of them alike.
  reply = tap(300, 10);
  EXPECT_TRUE(reply.toggled);
  EXPECT_EQ(reply.height, 60) << "the first details closed again";
  EXPECT_EQ(reply.details.index, 0);
  EXPECT_FALSE(reply.details.open);
  // The second summary's words beside its link, then the link itself.
  reply = tap(150, 30);
  EXPECT_TRUE(reply.toggled);
  EXPECT_EQ(reply.height, 1060);
  EXPECT_EQ(reply.details.index, 1);
  EXPECT_TRUE(reply.details.open);
  reply = tap(1030, 30);
  EXPECT_FALSE(reply.toggled) << "beside the page";
  reply = tap(40, 30);
  EXPECT_FALSE(reply.toggled);
  EXPECT_EQ(reply.link, "http://127.0.0.1/next.html");
  // Below every summary: the paragraph after them.
  reply = tap(10, 1050);
  EXPECT_FALSE(reply.toggled);
  EXPECT_EQ(reply.link, "");

  // Laid out as the reader left it on an earlier layout: each details named
  // open or closed whatever the page says (the last word on one stands),
  // one the page does not have passed over.
  EXPECT_EQ(load("", {{1, true}}), 1060);
  EXPECT_EQ(load(" open", {{0, false}}), 60);
  EXPECT_EQ(load(" open", {{0, false}, {1, true}}), 1060);
  EXPECT_EQ(load("", {{0, true}, {1, true}}), 2060);
  EXPECT_EQ(load("", {{0, true}, {0, false}, {5, true}}), 60);
  // And a tap closes what it holds open.
  reply = tap(60, 10);
  EXPECT_TRUE(reply.toggled);
  EXPECT_EQ(reply.height, 1060);
  load("", {{0, true}});
  reply = tap(60, 10);
  EXPECT_EQ(reply.height, 60) << "a details laid out open was not closed by a tap";
  EXPECT_FALSE(reply.details.open);
}

// A page's <details> states as the worker reads them: each count, index
// and open checked, the first wrong one named with its offset.
TEST(PageWorkerRequests, APagesDetailsStatesAreCheckedAsTheyAreRead) {
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  page::WorkerEngine engine(&fonts, 1 << 20, 1, -1);
  page::MessageWriter setup(page::MessageKind::kSetup, 1);
  setup.String(pagetest::TheStylesheet().text);
  std::string bytes, error;
  ASSERT_TRUE(HandleRequest(engine, setup, &bytes, &error)) << error;
  // The address "a" ends at byte 13: the count is at 13, the first index at 17.
  const struct {
    const char* name;
    std::vector<int32_t> states;  // the count and what follows it
    const char* error;            // "" for a page laid out
  } cases[] = {
      {"none", {0}, ""},
      {"two", {2, 0, 1, 7, 0}, ""},
      {"the last index there is", {1, page::kMaxDetailsIndex - 1, 1}, ""},
      {"a count below zero", {-1}, "at byte 13: expected at most 65536 details' states, found -1"},
      {"a count past the bound", {page::kMaxDetailsIndex + 1},
       "at byte 13: expected at most 65536 details' states, found 65537"},
      {"a count past the states sent", {3, 0, 1}, "at byte 25: expected 4 bytes of an integer"},
      {"an index below zero", {1, -1, 1}, "at byte 17: expected a details' index of 0..65535, found -1"},
      {"an index past the bound", {1, page::kMaxDetailsIndex, 1},
       "at byte 17: expected a details' index of 0..65535, found 65536"},
      {"neither open nor closed", {2, 0, 1, 4, -1},
       "at byte 29: expected 0 or 1 for a details closed or open, found -1"},
  };
  for (const auto& c : cases) {
    page::MessageWriter request(page::MessageKind::kLoad, 2);
    request.Int(pagetest::kWidth);
    request.Int(10);
    request.String("a");
    for (const int32_t v : c.states) request.Int(v);
    // Where no count sent is wrong, the page's text follows the states.
    if (*c.error == '\0' || std::string(c.error).find("4 bytes") == std::string::npos) request.String("<p>a page</p>");
    bytes.clear();
    error.clear();
    const bool read = HandleRequest(engine, request, &bytes, &error);
    if (*c.error == '\0') {
      EXPECT_TRUE(read) << c.name << ": " << error;
    } else {
      EXPECT_FALSE(read) << c.name;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
  }
}

}  // namespace
