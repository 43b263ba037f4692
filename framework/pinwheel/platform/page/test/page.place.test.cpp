// Where the reader is on a page, through the real page worker: the block a
// double tap means (a paragraph in a narrow column, a table cell, a pre,
// the nearer of two paragraphs, a body's own text), and a page whose
// pictures arrive above the reader's place keeping the text at the top of
// the view where it was (served by a loopback server of the test's own,
// which holds the pictures back until the reader has moved).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "framework/core/test/scripted.server.h"
#include "framework/pinwheel/platform/page/app/page.view.h"
#include "framework/pinwheel/platform/page/app/page.worker.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"
#include "framework/pinwheel/platform/page/test/picture.fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

// Only keeps a broken worker from hanging the test; no verdict rests on it.
constexpr double kGuardSeconds = 120;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Every size on the page is fixed, so each block's box is known to the pixel
// (a cell's line height too: a page without a doctype is read in quirks
// mode, where a table's text is set at the normal line height).
const char kBlocksPage[] =
    "<html><head><meta name=\"viewport\" content=\"width=device-width\"><style>"
    "body { margin: 0; line-height: 20px } p { margin: 0 } td { line-height: 20px }</style></head><body>"
    "<div style=\"margin-left: 40px; width: 160px\"><p>Narrow</p></div>"          // y 0..20
    "<div style=\"height: 20px\"></div>"                                           // y 20..40
    "<table style=\"border-spacing: 0\"><tr><td style=\"padding: 0; width: 100px\">Left</td>"
    "<td style=\"padding: 0; width: 120px\">Right</td></tr></table>"               // y 40..60
    "<pre style=\"margin: 0\">code</pre>"                                          // y 60..80
    "<div><p>First</p><p style=\"margin-top: 20px\">Second</p></div>"              // y 80..140
    "Loose text of the body's own"                                                 // y 140..160
    "</body></html>";

// The reply to request `sequence` (the replies before it are read past).
page::Reply Await(page::PageWorker& worker, uint32_t sequence) {
  const auto start = Clock::now();
  page::Reply reply;
  std::string failure;
  while (Seconds(start) < kGuardSeconds) {
    const page::PageWorker::Event event = worker.Step(&reply, &failure);
    if (event == page::PageWorker::Event::kFailed) {
      ADD_FAILURE() << failure;
      break;
    }
    if (event == page::PageWorker::Event::kReply && reply.sequence == sequence) return reply;
    if (event == page::PageWorker::Event::kNone) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ADD_FAILURE() << "no reply " << sequence;
  return page::Reply();
}

TEST(PagePlace, ADoubleTapMeansTheNearestBlockHoldingText) {
  page::PageWorker worker(pagetest::TheStylesheet().text, QM_PAGE_FONT_DIR);
  const uint32_t load = worker.Load(pagetest::kWidth, pagetest::kViewHeight, "http://127.0.0.1/blocks.html", kBlocksPage);
  ASSERT_NE(load, 0u);
  const page::Reply loaded = Await(worker, load);
  ASSERT_TRUE(loaded.ok) << loaded.reason;
  const struct {
    const char* name;
    int x, y;
    bool found;
    int want_x, want_y, want_width, want_height;
  } cases[] = {
      {"a paragraph in a narrow column", 60, 10, true, 40, 0, 160, 20},
      {"beside the column, its paragraph is the nearest", 10, 10, true, 40, 0, 160, 20},
      {"a table cell, not the table or the body", 150, 50, true, 100, 40, 120, 20},
      {"right of the table, its nearer cell", 225, 48, true, 100, 40, 120, 20},
      {"further right, the wide pre below is nearer", 300, 55, true, 0, 60, 320, 20},
      {"a pre", 300, 70, true, 0, 60, 320, 20},
      {"between two paragraphs, the upper when nearer", 50, 104, true, 0, 80, 320, 20},
      {"between two paragraphs, the lower when nearer", 50, 117, true, 0, 120, 320, 20},
      {"the body's own line", 200, 150, true, 0, 0, 320, 160},
      {"below the page", 100, 5000, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const page::Reply reply = Await(worker, worker.BlockAt(c.x, c.y));
    ASSERT_EQ(reply.kind, page::MessageKind::kBlock);
    EXPECT_EQ(reply.found, c.found);
    if (!c.found || !reply.found) continue;
    EXPECT_EQ(reply.x, c.want_x);
    EXPECT_EQ(reply.y, c.want_y);
    EXPECT_EQ(reply.width, c.want_width);
    EXPECT_EQ(reply.height, c.want_height);
  }
}

// A long page of numbered lines under three pictures that keep only the
// room of a picture not yet there until they come (no size given), then
// 100 pixels each.
class PlaceKept : public ::testing::Test {
 protected:
  static constexpr int kPictures = 3;
  static constexpr int kPictureSide = 100;

  void SetUp() override {
    std::string html =
        "<html><head><meta name=\"viewport\" content=\"width=device-width\"><style>"
        "body { margin: 0; line-height: 20px } p { margin: 0 } img { display: block }</style></head><body>";
    for (int i = 0; i < kPictures; ++i) html += "<img src=\"/picture" + std::to_string(i) + ".png\">";
    for (int i = 0; i < 100; ++i) html += "<p>Line " + std::to_string(i) + " of the text under the pictures</p>";
    m_page = html + "</body></html>";
  }
  void TearDown() override { m_release = true; }

  test::Reply Answer(const std::string& request) {
    if (request.compare(0, 14, "GET /page.html") == 0)
      return test::Reply{test::HttpResponse(200, m_page, "Content-Type: text/html\r\n")};
    // The pictures wait until the test lets them go.
    const auto start = Clock::now();
    while (!m_release && Seconds(start) < kGuardSeconds) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return test::Reply{
        test::HttpResponse(200, pagetest::ZeroPng(kPictureSide, kPictureSide), "Content-Type: image/png\r\n")};
  }

  // Ticks the view, sleeping on what it waits for, until `done` holds.
  template <typename Done>
  void RunUntil(page::PageView& view, Done done) {
    const auto start = Clock::now();
    while (!done()) {
      ASSERT_LT(Seconds(start), kGuardSeconds);
      m_changed |= view.Tick();
      if (!done()) pagetest::WaitForWork(view);
    }
  }

  page::Canvas Picture(page::PageView& view) {
    page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
    view.Draw(&canvas);
    return canvas;
  }

  std::string m_page;
  std::atomic<bool> m_release{false};
  bool m_changed = false;
  page::PageFonts m_fonts{QM_PAGE_FONT_DIR};
  test::ScriptedServer m_server{[this](const std::string& request) { return Answer(request); }};
};

TEST_F(PlaceKept, PicturesArrivingAboveTheReaderKeepTheTextAtTheTopOfTheView) {
  const std::string address = "http://127.0.0.1:" + std::to_string(m_server.Port()) + "/page.html";
  page::PageView view(pagetest::TheStylesheet(), &m_fonts, pagetest::kWidth, pagetest::kViewHeight,
                      pagetest::AmpleLoaderLimits(), pagetest::AmpleWorkerOptions());
  view.Open(address);
  const page::Canvas loading = Picture(view);
  ASSERT_NO_FATAL_FAILURE(RunUntil(view, [&] { return view.State() != page::PageView::Shown::kLoading; }));
  ASSERT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
  // The page is drawn at its top (its first screen is asked for with its
  // layout, and both replies may be taken in the tick that shows the page);
  // the reader goes down it while its pictures are on their way, and sees
  // it drawn there.
  ASSERT_NO_FATAL_FAILURE(RunUntil(view, [&] { return Picture(view).Pixels() != loading.Pixels(); }));
  ASSERT_EQ(view.Scroll(), 0);
  ASSERT_TRUE(view.ScrollBy(600));
  m_changed = false;
  ASSERT_NO_FATAL_FAILURE(RunUntil(view, [&] { return m_changed; }));
  const page::Canvas before = Picture(view);
  const int height_before = view.PageHeight();
  m_release = true;
  ASSERT_NO_FATAL_FAILURE(RunUntil(view, [&] { return !view.Busy(); }));
  ASSERT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
  // The pictures pushed the text down by what they added to the page: the
  // view followed it, and shows what it showed (the pictures are above it).
  const int pushed = view.PageHeight() - height_before;
  EXPECT_GT(pushed, kPictures * kPictureSide / 2);
  EXPECT_EQ(view.Scroll(), 600 + pushed);
  EXPECT_TRUE(view.TakePlaceMoved());
  const page::Canvas after = Picture(view);
  EXPECT_TRUE(before.Pixels() == after.Pixels()) << "the view shows other text than before the pictures came";

  // A reader still at the page's top stays there and sees the pictures come.
  m_release = false;
  view.Open(address);
  ASSERT_NO_FATAL_FAILURE(RunUntil(view, [&] { return view.State() != page::PageView::Shown::kLoading; }));
  m_release = true;
  ASSERT_NO_FATAL_FAILURE(RunUntil(view, [&] { return !view.Busy(); }));
  EXPECT_EQ(view.Scroll(), 0);
  EXPECT_GE(view.PageHeight(), 100 * 20 + kPictures * kPictureSide);
}

}  // namespace
