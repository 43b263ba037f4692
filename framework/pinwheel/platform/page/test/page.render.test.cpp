// The page engine over real pages no one here wrote, from Debian packages
// scripts/install-deps.sh installs, as a person saw them: zlib's usage
// example (headings, paragraphs, preformatted code, links) drawn at two
// scroll offsets and, laid out at the desktop width, whole at the fit; and
// pages served by nginx on loopback through the page view, their pictures
// fetched: PNG, JPEG and GIF pictures, pages of tables laid out as their
// presentational attributes ask, a table with a header row, a page in
// ISO-8859-1.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "framework/core/test/nginx.peer.h"
#include "framework/pinwheel/platform/page/app/page.source.h"
#include "framework/pinwheel/platform/page/app/page.view.h"
#include "framework/pinwheel/platform/page/shared/page.viewport.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"

namespace {

const rendertest::Tolerance kTolerance{24, 0.002};
// Pages of the view: one letter drawn otherwise (a "\u00A9" read as another
// charset) changes more pixels than this.
const rendertest::Tolerance kLetterTolerance{24, 0.0002};

const char kZlibHow[] = "/usr/share/doc/zlib1g-dev/examples/zlib_how.html";

TEST(PageRender, ARealPageIsLaidOutAndDrawnAtTwoScrollOffsets) {
  const std::string body = pagetest::ReadFile(kZlibHow);
  ASSERT_FALSE(body.empty()) << kZlibHow << " is missing (zlib1g-dev)";
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  page::WebPage web(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight);
  std::string reason;
  ASSERT_TRUE(web.Load(page::PageSource(body, "text/html"), "http://127.0.0.1/zlib_how.html", &reason)) << reason;
  // Pre-formatted code lines are wider than the view; the page is long.
  EXPECT_GT(web.Height(), 10 * pagetest::kViewHeight);
  page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
  web.Draw(&canvas, 0);
  EXPECT_TRUE(rendertest::MatchesExpected(pagetest::FrameOf(canvas), "page_zlib_how_top", kTolerance));
  web.Draw(&canvas, 1200);
  EXPECT_TRUE(rendertest::MatchesExpected(pagetest::FrameOf(canvas), "page_zlib_how_scrolled", kTolerance));
}

TEST(PageRender, ARealPageWithoutAViewportIsDrawnWholeAtTheFitWithItsWordsApart) {
  const std::string body = pagetest::ReadFile(kZlibHow);
  ASSERT_FALSE(body.empty()) << kZlibHow << " is missing (zlib1g-dev)";
  const std::string html = page::PageSource(body, "text/html");
  const int width = page::ViewportWidth(html, pagetest::kWidth);
  ASSERT_EQ(width, page::kDesktopWidth);
  const double fit = double(pagetest::kWidth) / width;
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  page::WebPage web(pagetest::TheStylesheet(), &fonts, width, int(pagetest::kViewHeight / fit));
  std::string reason;
  ASSERT_TRUE(web.Load(html, "http://127.0.0.1/zlib_how.html", &reason)) << reason;
  // Its heading's words are set at a third of their size and keep the
  // spaces between them.
  page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
  web.Draw(&canvas, page::ZoomPlace{fit, 0, 0});
  EXPECT_TRUE(rendertest::MatchesExpected(pagetest::FrameOf(canvas), "page_zlib_how_fit", kLetterTolerance));
}

// Folded <details> as browsers draw them (Debian's chromium shows the
// same): a summary holding a heading has its triangle on a line of its
// own above it, and a details without a summary shows the word "Details"
// after it, larger in a larger font; then a summary of words.
TEST(PageRender, DetailsWithBlocksInTheirSummaryOrNoSummaryAreDrawnAsBrowsersDrawThem) {
  const std::string html =
      "<!DOCTYPE html><html><head><meta name=\"viewport\" content=\"width=device-width\"></head><body>"
      "<details><summary><h2>Installing</h2></summary><p>not seen</p></details>"
      "<details open><summary><h3>Open, a heading</h3></summary><p>Shown below it.</p></details>"
      "<details><p>not seen</p></details>"
      "<details open><p>The content of an open one, below the word.</p></details>"
      "<details style=\"font-size: 24px\"><p>not seen</p></details>"
      "<details><summary>A summary of words</summary><p>not seen</p></details></body></html>";
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  page::WebPage web(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight);
  std::string reason;
  ASSERT_TRUE(web.LoadInView(html, "http://127.0.0.1/details.html", pagetest::kWidth, pagetest::kViewHeight, &reason))
      << reason;
  page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
  web.Draw(&canvas, 0);
  EXPECT_TRUE(rendertest::MatchesExpected(pagetest::FrameOf(canvas), "page_details_drawn", kLetterTolerance));
}

class PageViewRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // The documentation folders as they are installed; types by extension.
    nginx.AddServerConfig(
        "types { text/html html; image/png png; image/jpeg jpg; image/gif gif; }\n"
        "location /doc/ { alias /usr/share/doc/; }\n"
        "location /images/ { alias /usr/share/doc/imagemagick-6-common/html/images/; }\n");
    ASSERT_TRUE(nginx.Start());
    host = "http://127.0.0.1:" + std::to_string(nginx.port());
  }

  // Opens the page, waits for it and its pictures, zooms to `scale` about
  // the view's top left (0: stays at the fit), scrolls `scroll` view pixels
  // down and compares what the view shows with the expected `name`. Where
  // a page lies changes with the width it is laid out at: the offsets and
  // the expected pictures go together.
  void ExpectView(const std::string& path, int scroll, const std::string& name, double scale = 0) {
    page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                        pagetest::AmpleLoaderLimits(), pagetest::AmpleWorkerOptions());
    view.Open(host + path);
    const auto start = std::chrono::steady_clock::now();
    // Until the worker has drawn it too.
    while (view.Tick(), view.Busy()) {
      ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120)) << path;
      pagetest::WaitForWork(view);
    }
    ASSERT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
    if (scale > 0) view.PinchAt(0, 0, scale / view.Zoom().Scale());
    view.ScrollBy(scroll);
    ASSERT_EQ(view.Scroll(), scroll) << path;
    while (view.Tick(), view.Busy()) pagetest::WaitForWork(view);  // drawn there
    page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
    view.Draw(&canvas);
    EXPECT_TRUE(rendertest::MatchesExpected(pagetest::FrameOf(canvas), name, kLetterTolerance)) << path;
  }

  test::NginxPeer nginx;
  std::string host;
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
};

TEST_F(PageViewRender, RealPagesShowTheirPngJpegAndGifPictures) {
  // libxslt's API pages: its logos (GIFs) in a layout table, and lines of
  // code reaching past the page's 980 pixels, which the fit leaves to be
  // panned to; its index, whose logos top a page of tables. Both are drawn
  // as their attributes ask: the body's colours, tables centred and
  // coloured, their text left as it was.
  ExpectView("/doc/libxslt1-dev/html/html/libxslt-templates.html", 0, "page_libxslt_fit");
  ExpectView("/doc/libxslt1-dev/html/index.html", 0, "page_libxslt_index");
  // ImageMagick's compare page: JPEG photographs, a GIF arrow, a 16-bit
  // PNG, and an icon whose format no page view reads, whose sized box stays.
  // The page closes its <iframe> with "/>", which HTML ignores, so the rest
  // of the page would be the frame's unseen text: the copy served closes it.
  std::string compare = pagetest::ReadFile("/usr/share/doc/imagemagick-6-common/html/www/compare.html");
  const std::string self_closed = "style=\"border: 0;\"/>";
  const size_t at = compare.find(self_closed);
  ASSERT_NE(at, std::string::npos);
  compare.replace(at, self_closed.size(), "style=\"border: 0;\"></iframe>");
  std::ofstream(nginx.www() + "/compare.html", std::ios::binary) << compare;
  ExpectView("/compare.html", 718, "page_imagemagick_compare");
}

// libxslt's index, a desktop page laid out by tables that its attributes
// colour, pad and centre: at the fit the view shows the width it was laid
// out at, filled with the body's brown to every edge, and the text in the
// centred tables stays left: each list item and paragraph its link starts
// reads from its block's left edge, by its bullet.
TEST_F(PageViewRender, LibxsltsIndexAtTheFitFillsTheViewWithItsBackgroundAndItsTextStaysLeft) {
  const char index[] = "/doc/libxslt1-dev/html/index.html";
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                      pagetest::AmpleLoaderLimits(), pagetest::AmpleWorkerOptions());
  view.Open(host + index);
  const auto start = std::chrono::steady_clock::now();
  while (view.Tick(), view.Busy()) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    pagetest::WaitForWork(view);
  }
  ASSERT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
  EXPECT_DOUBLE_EQ(view.Zoom().Scale(), double(pagetest::kWidth) / page::kDesktopWidth);
  page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
  view.Draw(&canvas);
  const auto brown = [&](int x, int y) {
    const uint8_t* p = canvas.Pixels().data() + (size_t(y) * canvas.width() + x) * 4;
    return p[0] == 0x8b && p[1] == 0x77 && p[2] == 0x65;
  };
  int edge = 0, brown_edge = 0;
  for (int y = 0; y < pagetest::kViewHeight; ++y, ++edge) brown_edge += brown(pagetest::kWidth - 1, y);
  for (int x = 0; x < pagetest::kWidth; ++x, ++edge) brown_edge += brown(x, 0);
  EXPECT_EQ(brown_edge, edge) << "the view's right column and top row are not all the page's background";

  const std::string body = pagetest::ReadFile("/usr/share" + std::string(index));
  ASSERT_FALSE(body.empty()) << index << " is missing (libxslt1-dev)";
  const std::string html = page::PageSource(body, "text/html");
  page::WebPage web(pagetest::TheStylesheet(), &fonts, page::kDesktopWidth, pagetest::kViewHeight);
  std::string reason;
  ASSERT_TRUE(web.Load(html, "http://127.0.0.1/index.html", &reason)) << reason;
  // Down the menu column and the text column: every block found whose own
  // text starts with a link (all of the menu's items) has it at its left.
  for (const int column : {100, 600}) {
    int blocks = 0, left = 0;
    page::PageBox last;
    for (int y = 0; y < web.Height(); y += 3) {
      page::PageBox box;
      if (!web.BlockAt(column, y, &box) || (box.x == last.x && box.y == last.y)) continue;
      last = box;
      if (box.width > 400 && column == 100) continue;  // the menu's whole table
      const std::string link = web.LinkAt(int(box.x) + 2, int(box.y) + 9);
      ++blocks;
      left += !link.empty();
    }
    std::printf("column %d: %d blocks, %d with a link at their left edge\n", column, blocks, left);
    EXPECT_GE(left, column == 100 ? 35 : 3) << "column " << column;
  }
}

TEST_F(PageViewRender, ATableKeepsItsHeaderRowAboveItsBody) {
  // ccache's manual: the remote storage table, headed by a <thead>.
  ExpectView("/doc/ccache/manual.html", 36406, "page_ccache_table");
}

TEST_F(PageViewRender, APageInIso88591ShowsItsLettersAsWritten) {
  // libxslt's tutorial, declared ISO-8859-1 by its meta: "©" near its top.
  ExpectView("/doc/libxslt1-dev/html/tutorial/libxslttutorial.html", 0, "page_libxslt_tutorial");
}

}  // namespace
