// A page laid out again (a picture came, a tap, a zoom) gives the boxes of
// its first layout, a second time and a third: small pages of the shapes
// that moved at each layout, the reference set's pages, and a thousand
// random pages of mixed nested shapes (page.mixed.pages.h), every box
// compared. Whether boxes remember their layouts changes none of it
// (page.remembered.layout.test.cpp); the fuzz target
// page.remembered.fuzz.cpp lays any input out again too.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/app/page.source.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"
#include "framework/pinwheel/platform/page/test/page.laid.out.boxes.h"
#include "framework/pinwheel/platform/page/test/page.mixed.pages.h"
#include "framework/pinwheel/platform/page/test/page.reference.pages.h"

namespace {

class LaidOutAgain : public ::testing::Test {
 protected:
  // What the second or third layout of the page at `width` moved ("" when
  // nothing did).
  std::string Moved(const std::string& html, int width) {
    page::WebPage web(pagetest::TheStylesheet(), &fonts, width, 800);
    std::string reason;
    EXPECT_TRUE(web.Load(html, "http://127.0.0.1/a/page.html", &reason)) << reason;
    if (!web.Root()) return "";
    std::vector<std::string> first;
    pagetest::LaidOutBoxes(web.Root(), &first);
    for (const char* again : {"second", "third"}) {
      web.Relayout();
      std::vector<std::string> boxes;
      pagetest::LaidOutBoxes(web.Root(), &boxes);
      const std::string difference = pagetest::FirstDifference(first, boxes);
      if (!difference.empty()) return std::string("the ") + again + " layout: " + difference;
    }
    return "";
  }
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
};

constexpr int kRandomPages = 1000;

TEST_F(LaidOutAgain, SmallPagesThatMovedAtEachLayoutStay) {
  const struct {
    const char* name;
    const char* html;
  } pages[] = {
      // A float in a block in an inline element whose overflow is not
      // visible, which kept its floats from one layout to the next: it
      // stood 10 px further right each layout.
      {"a float with a negative margin",
       "<!DOCTYPE html><body>words <span style='overflow:hidden'><div><div "
       "style='float:left;width:20px;margin-left:-10px'>x</div></div></span>"},
      // Its cell grew 4,126 px a layout at 585 px, the float below the
      // ones before.
      {"a float in a CSS table beside a float in a cell",
       "<!DOCTYPE html><div style='display:table-cell'><div style='float:left;'>xxxxxxxxxxxxxxxxxxxx </div><div "
       "style='display:table'>w <span style='overflow:hidden;'><div><div style='float:left;min-width:125px;'>i a t "
       "xxxxxxxxxx </div>x </div></span></div></div>"},
      {"a right float with padding",
       "<!DOCTYPE html><span style='overflow:hidden;'><div><div style='float:right;padding:4%;'></div></div></span>"},
      {"a float in a list",
       "<!DOCTYPE html><span style='overflow:hidden;'><ul><div style='float:left;padding:2px;'></div></ul></span>"},
      // The table kept its caption's float: it moved 2 px left each layout.
      {"a float in the caption of a clipped inline table",
       "<!DOCTYPE html><div style='display:inline-table;overflow:hidden;'><div style='display:table-caption;"
       "width:159px;'><div style='float:right;'><div style='border:1px solid;'></div></div></div></div>"},
      // Placed by the width its last layout left: beside the float the
      // first time (none), below it from the second on.
      {"a clipped table beside a float",
       "<!DOCTYPE html><div style='float:right;padding:4px;'>m xxxxxxxxxxxxxxxxxxxx b xxxxxxxxxxxxxxxxxxxx </div>"
       "<div style='white-space:nowrap;padding:3px;'><span style='text-indent:19px;'><div "
       "style='display:table;overflow:hidden;'>be in the xxxxxxxxxxxxxxxxxxxx word text, a wrapping </div></span>"
       "</div>"},
  };
  for (const auto& p : pages)
    for (const int width : {980, 585, 320, 90}) EXPECT_EQ(Moved(p.html, width), "") << p.name << " at " << width;
}

TEST_F(LaidOutAgain, ReferencePagesStay) {
  const auto pages = pagetest::ReferencePages(QM_PAGE_REFERENCE_DIR);
  ASSERT_GE(pages.size(), 10u);
  for (const pagetest::ReferencePage& p : pages) {
    const std::string body = pagetest::ReadFile(p.path);
    ASSERT_FALSE(body.empty()) << p.path << " is missing (its package, scripts/install-deps.sh --test)";
    EXPECT_EQ(Moved(page::PageSource(body, "text/html"), p.width), "") << p.name;
  }
}

TEST_F(LaidOutAgain, RandomPagesOfMixedShapesStay) {
  pagetest::MixedPages pages(106);
  std::mt19937 widths(601);
  int moved = 0;
  for (int i = 0; i < kRandomPages; ++i) {
    const std::string html = pages.Page(1 + i % 6);
    const int width = std::uniform_int_distribution<int>(40, 1000)(widths);
    const std::string difference = Moved(html, width);
    if (difference.empty()) continue;
    if (++moved <= 3) ADD_FAILURE() << "page " << i << " at " << width << ": " << difference << "\n" << html;
  }
  EXPECT_EQ(moved, 0) << "of " << kRandomPages << " pages";
}

}  // namespace
