// The application's longest tick while hostile pages are fetched, read,
// laid out and drawn: each page of the table is served by the test's own
// server on 127.0.0.1 and opened in a page view run as the frame loop runs
// it, and no single tick of the view may hold the loop for long, whatever
// the page holds (the bound is generous: these run sanitized, on a loaded
// machine). Each page ends shown or in an error that says what happened to
// it in words, never a status or a signal's number.
//
// A row is a page and the answers it refers to (pictures, say), served
// under a folder of the row's own, and how it may end. Rows are added to
// HostilePages().
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/test/scripted.server.h"
#include "framework/generic/test/thread.cpu.clock.h"
#include "framework/pinwheel/platform/page/app/page.view.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"
#include "framework/pinwheel/platform/page/test/picture.fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
using Shown = page::PageView::Shown;

// No tick of the view may do more work than this, in the main thread's CPU
// time (a busy machine stretches a tick on the clock, not this). An
// ordinary tick takes a few milliseconds; before the view handed its pages
// whole to the worker, these pages held one tick for seconds to minutes.
constexpr double kLongestTickSeconds = 2.0;
// A page's whole run is bounded by the view's own bounds (the worker's
// seconds, the loader's deadline); this only keeps a broken view from
// holding the test.
constexpr double kGuardSeconds = 120;

struct Answer {
  std::string content_type;
  std::string body;
};

// How a row may end.
enum class Ends { kShown, kError, kEither };

struct HostilePage {
  const char* name;
  Answer page;                           // served as /<row>/page.html
  std::map<std::string, Answer> others;  // served as /<row>/<name>
  Ends ends;
  // An error holds one of these words (none given: any error in words).
  std::vector<const char*> reasons;
  // Shown: the page's width at the fit is at least this, and within 100
  // pixels of it (a one-pixel layout's words reach past it); 0: any.
  int width = 0;
};

std::string Repeat(const std::string& s, int times) {
  std::string out;
  out.reserve(s.size() * size_t(times));
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

Answer Html(const std::string& body) { return Answer{"text/html", body}; }

// A page of `count` pictures p0`suffix`, p1`suffix`..., each `picture`
// served as `type`: the page and its answers.
std::pair<Answer, std::map<std::string, Answer>> Pictures(int count, const std::string& suffix,
                                                          const std::string& type, const std::string& picture) {
  std::string html = "<p>pictures</p>";
  std::map<std::string, Answer> pictures;
  for (int i = 0; i < count; ++i) {
    const std::string name = "p" + std::to_string(i) + suffix;
    html += "<img src=\"" + name + "\" width=40 height=40>";
    pictures[name] = Answer{type, picture};
  }
  return {Html(html), pictures};
}

// A page whose head declares `content` as its viewport.
Answer Viewport(const std::string& content) {
  return Html("<html><head><meta name=\"viewport\" content=\"" + content +
              "\"></head><body><p>a page</p></body></html>");
}

std::vector<HostilePage> HostilePages() {
  std::string attributes = "<html><head><title>t</title><div";
  for (int i = 0; i < 40000; ++i) attributes += " a" + std::to_string(i) + "=1";
  attributes += ">text";
  // What the loader takes at most, in a charset that makes twelve bytes of
  // UTF-8 of each (U+0BB8 U+0BCD U+0BB0 U+0BC0).
  const std::string tscii = "<meta charset=\"TSCII\">";
  // Pictures at the loader's bound, which the worker decodes at once (a
  // private chunk makes up their size), and GIFs whose one frame is far
  // larger than their 16 x 16 screens: past a picture's bounds, or within
  // them and interlaced, every row but the screen's last pass decoded.
  const auto large = Pictures(64, ".png", "image/png", pagetest::PaddedPng(pagetest::ZeroPng(8, 8), 2u << 20));
  const auto tall = Pictures(8, ".gif", "image/gif", pagetest::ZeroGif(16, 16, 8192, 65535));
  const auto interlaced = Pictures(64, ".gif", "image/gif", pagetest::ZeroGif(16, 16, 8192, 2048, true));
  return {
      // The worker's parse of them may run out of time: an error in words.
      {"40,000 attributes on one element, no <body>", Html(attributes), {}, Ends::kEither,
       {"took too long", "too much memory"}},
      {"200,000 unclosed elements, no <body>", Html(Repeat("<b>", 200000)), {}, Ends::kError, {"25000 tags"}},
      {"a charset that makes 12 bytes of one", Html(tscii + std::string((2u << 20) - tscii.size(), '\x82')), {},
       Ends::kError, {"grows past 8 MiB once read in its charset (tscii)"}},
      // 2 MiB that windows-1252 makes 6 MiB of, in 10,000 lines.
      {"a charset that makes 3 bytes of one",
       Html("<meta charset=\"windows-1252\"><pre>" + Repeat(std::string(199, '\x82') + "\n", 10000)), {},
       Ends::kEither, {"took too long", "too much memory"}},
      {"a viewport 6,000 wide", Viewport("width=6000"), {}, Ends::kShown, {}, 6000},
      {"a viewport 10,000 wide", Viewport("width=10000"), {}, Ends::kShown, {}, 10000},
      {"a viewport 100,000 wide", Viewport("width=100000"), {}, Ends::kShown, {}, 10000},
      {"an initial scale of 1e-308", Viewport("initial-scale=1e-308"), {}, Ends::kShown, {}, 3200},
      {"a hexadecimal width", Viewport("width=0x2710"), {}, Ends::kShown, {}, 1},
      // Each picture is handed to the worker as it comes, and what the
      // worker cannot decode in the page's time is left out.
      {"64 pictures of 2 MiB", large.first, large.second, Ends::kShown, {}},
      {"8 GIFs: 8,192 x 65,535 frames, 16 x 16 screens", tall.first, tall.second, Ends::kShown, {}},
      {"64 GIFs: interlaced 8,192 x 2,048 frames, 16 x 16", interlaced.first, interlaced.second, Ends::kShown, {}},
  };
}

class PageHostile : public ::testing::Test {
 protected:
  void SetUp() override {
    for (size_t i = 0; i < pages.size(); ++i) {
      const std::string folder = "/" + std::to_string(i) + "/";
      answers[folder + "page.html"] = pages[i].page;
      for (const auto& [name, answer] : pages[i].others) answers[folder + name] = answer;
    }
    ASSERT_NE(server.Port(), 0u);
    host = "http://127.0.0.1:" + std::to_string(server.Port());
  }

  // The answer to a request, from the table (read only while the server
  // runs).
  test::Reply Serve(const std::string& request) {
    const size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    const auto found = answers.find(path);
    if (found == answers.end()) return {test::HttpResponse(404, "")};
    return {test::HttpResponse(200, found->second.body, "Content-Type: " + found->second.content_type + "\r\n")};
  }

  // Runs the view as the frame loop does until it is no longer busy; the
  // longest of its ticks, in this thread's CPU time (what the tick did, not
  // how long a busy machine kept it from running) and on the clock.
  struct Longest {
    double cpu = 0;
    double wall = 0;
  };
  Longest LongestTick(page::PageView& view) {
    const auto start = Clock::now();
    Longest longest;
    for (;;) {
      const auto before = Clock::now();
      const double cpu_before = ThreadCpuSeconds();
      view.Tick();
      longest.cpu = std::max(longest.cpu, ThreadCpuSeconds() - cpu_before);
      longest.wall = std::max(longest.wall, std::chrono::duration<double>(Clock::now() - before).count());
      if (!view.Busy() || std::chrono::duration<double>(Clock::now() - start).count() > kGuardSeconds) break;
      pagetest::WaitForWork(view);
    }
    return longest;
  }

  const std::vector<HostilePage> pages = HostilePages();
  std::map<std::string, Answer> answers;
  test::ScriptedServer server{[this](const std::string& request) { return Serve(request); }};
  std::string host;
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
};

TEST_F(PageHostile, NoTickIsLongWhateverThePageAndEachEndsShownOrInWords) {
  // The worker's bounds are short here: a page that runs into them ends
  // sooner, the same way.
  page::WorkerOptions worker;
  worker.seconds = 5;
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                      page::LoaderLimits(), worker);
  // A number in an error is a code, unless it is one of the page's bounds
  // (25000 tags, 8 MiB).
  const std::regex code("status|signal|code|[0-9]+ *\\)|\\([0-9]");
  for (size_t i = 0; i < pages.size(); ++i) {
    const HostilePage& row = pages[i];
    SCOPED_TRACE(row.name);
    const std::string address = host + "/" + std::to_string(i) + "/page.html";
    view.Open(address);
    const Longest longest = LongestTick(view);
    std::printf("%-50s longest tick %7.1f ms CPU, %7.1f ms: %s\n", row.name, longest.cpu * 1e3, longest.wall * 1e3,
                view.State() == Shown::kPage ? "the page" : view.Error().c_str());
    std::fflush(stdout);
    EXPECT_LT(longest.cpu, kLongestTickSeconds);
    ASSERT_TRUE(view.State() == Shown::kPage || view.State() == Shown::kError) << int(view.State());
    if (view.State() == Shown::kPage) {
      EXPECT_NE(row.ends, Ends::kError);
      if (row.width > 0) {
        EXPECT_GE(view.Zoom().PageWidth(), row.width);
        EXPECT_LE(view.Zoom().PageWidth(), row.width + 100);
      }
      EXPECT_TRUE(view.Zoom().AtFit());
    } else {
      EXPECT_NE(row.ends, Ends::kShown) << view.Error();
      const std::string prefix = address + ": ";
      ASSERT_EQ(view.Error().compare(0, prefix.size(), prefix), 0) << view.Error();
      const std::string reason = view.Error().substr(prefix.size());
      EXPECT_FALSE(std::regex_search(reason, code)) << reason;
      bool named = row.reasons.empty();
      for (const char* words : row.reasons) named |= reason.find(words) != std::string::npos;
      EXPECT_TRUE(named) << reason;
    }
  }
}

}  // namespace
