// The page engine over a real page no one here wrote: zlib's usage example
// (zlib1g-dev's examples, installed by scripts/install-deps.sh), laid out
// 320 pixels wide and drawn at two scroll offsets; headings, paragraphs,
// preformatted code and links as a person saw them.
#include <gtest/gtest.h>

#include "framework/pinwheel/platform/page/page.source.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"

namespace {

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
  const rendertest::Tolerance tolerance{24, 0.002};
  web.Draw(&canvas, 0);
  EXPECT_TRUE(rendertest::MatchesExpected(pagetest::FrameOf(canvas), "page_zlib_how_top", tolerance));
  web.Draw(&canvas, 1200);
  EXPECT_TRUE(rendertest::MatchesExpected(pagetest::FrameOf(canvas), "page_zlib_how_scrolled", tolerance));
}

}  // namespace
