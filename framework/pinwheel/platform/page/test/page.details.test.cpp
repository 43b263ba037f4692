// <details> and <summary> as browsers show them, from markup written for
// the case: a summary opens wherever it is drawn (in an inline table too,
// where the engine's search of what lies at a point stops at the table),
// a details without a summary shows the one browsers make, "Details"
// behind the triangle, a summary whose first content is a block has its
// triangle on a line of its own, and each details is named by its index
// in document order, by which a page is laid out again as the reader left
// it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/shared/layout/details.folded.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"

namespace {

class PageDetails : public ::testing::Test {
 protected:
  std::unique_ptr<page::WebPage> Load(const std::string& body, const std::vector<page::DetailsState>& states = {}) {
    auto web = std::make_unique<page::WebPage>(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, 1);
    std::string reason;
    EXPECT_TRUE(
        web->LoadInView("<!DOCTYPE html><meta name='viewport' content='width=device-width'>"
                        "<body style='margin:0'>" +
                            body,
                        "http://127.0.0.1/a.html", pagetest::kWidth, 1, &reason, states))
        << reason;
    return web;
  }
  page::Canvas Draw(page::WebPage& web) {
    page::Canvas canvas(pagetest::kWidth, 120);
    web.Draw(&canvas, 0);
    return canvas;
  }
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
};

// The page's elements of a tag, in document order.
void Tagged(const litehtml::element::ptr& el, const char* tag, std::vector<litehtml::element::ptr>* out) {
  if (el->get_tagName() && std::string(el->get_tagName()) == tag) out->push_back(el);
  for (size_t i = 0; i < el->get_children_count(); ++i) Tagged(el->get_child(int(i)), tag, out);
}

// The box of the pixels where two drawings differ (empty when none).
page::Rect Differing(const page::Canvas& a, const page::Canvas& b) {
  int left = a.width(), top = a.height(), right = -1, bottom = -1;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const size_t i = (size_t(y) * a.width() + x) * 4;
      if (a.Pixels()[i] == b.Pixels()[i] && a.Pixels()[i + 1] == b.Pixels()[i + 1]) continue;
      left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    }
  return right < 0 ? page::Rect{} : page::Rect{left, top, right - left + 1, bottom - top + 1};
}

TEST_F(PageDetails, ASummaryOpensWhereverItIsDrawn) {
  const char* const cases[] = {
      "<details><summary>plain</summary><p>x</p></details>",
      "<table style='display:inline-table'><tr><td><details><summary>in an inline table</summary><p>x</p></details>"
      "</td></tr></table>",
      "words <table style='display:inline-table'><tr><td>a cell</td><td><details><summary>beside</summary>"
      "<p>x</p></details></td></tr></table>",
      "<table><tr><td><details><summary>in a table</summary><p>x</p></details></td></tr></table>",
      "<span>words <span style='display:inline-block'><details><summary>in an inline block</summary><p>x</p>"
      "</details></span></span>",
      "<div style='float:right; width:150px'><details><summary>floated</summary><p>x</p></details></div>",
      "<div style='position:absolute; left:40px; top:30px'><details><summary>positioned</summary><p>x</p>"
      "</details></div>",
      "<div style='position:relative; left:40px; top:30px'><details><summary>moved</summary><p>x</p></details></div>",
  };
  for (const char* body : cases) {
    SCOPED_TRACE(body);
    auto web = Load(body);
    std::vector<litehtml::element::ptr> summaries;
    Tagged(web->Root(), "summary", &summaries);
    ASSERT_EQ(summaries.size(), 1u);
    const litehtml::position at = summaries[0]->get_placement();
    const int height = web->Height();
    // Beside it and below it: nothing opens.
    EXPECT_FALSE(web->ToggleDetailsAt(at.x + at.width + 2, at.y + at.height / 2));
    EXPECT_FALSE(web->ToggleDetailsAt(at.x + 5, at.y + at.height + 2));
    page::DetailsState toggled{-1, false};
    ASSERT_TRUE(web->ToggleDetailsAt(at.x + 5, at.y + at.height / 2, &toggled));
    EXPECT_TRUE(page::DetailsOpen(summaries[0]));
    EXPECT_EQ(toggled.index, 0);
    EXPECT_TRUE(toggled.open);
    EXPECT_GT(web->Height(), height) << "the page was not laid out again";
    // Its right end too, once more: closed.
    ASSERT_TRUE(web->ToggleDetailsAt(at.x + at.width - 2, at.y + 2, &toggled));
    EXPECT_FALSE(toggled.open);
    EXPECT_EQ(web->Height(), height);
  }
}

// Without a summary, a details draws what one of "Details" draws, open
// and closed, in the details' own font, and a tap on that line opens or
// closes it; a tap on what it holds does not.
TEST_F(PageDetails, ADetailsWithoutASummaryShowsTheOneBrowsersMake) {
  const struct {
    const char* attributes;  // the details'
    const char* content;
  } cases[] = {
      {"", "<p>what it holds</p>"},
      {" open", "<p>what it holds</p>"},
      {" open", "loose words"},
      {" style='font-size:24px; color:#0000ff'", "<p>larger</p>"},
      {" open style='padding:5px; border:2px solid'", "<div style='height:40px'></div>"},
  };
  for (const auto& c : cases) {
    const std::string made = std::string("<details") + c.attributes + ">" + c.content + "</details><p>after</p>";
    const std::string given =
        std::string("<details") + c.attributes + "><summary>Details</summary>" + c.content + "</details><p>after</p>";
    SCOPED_TRACE(made);
    auto without = Load(made);
    auto with = Load(given);
    EXPECT_EQ(without->Height(), with->Height());
    EXPECT_TRUE(Differing(Draw(*without), Draw(*with)).Empty()) << "drawn otherwise than a summary of its own";
  }
  // Opened and closed on its line (the first 19 px, after a padding of 5
  // and a border of 2 in the last case), not on what it holds.
  auto web = Load(
      "<details><p>what it holds</p></details><details open style='padding:5px; border:2px solid'>"
      "<div style='height:40px'></div></details>");
  EXPECT_EQ(web->Height(), 19 + 7 + 19 + 40 + 7);
  page::DetailsState toggled;
  ASSERT_TRUE(web->ToggleDetailsAt(200, 10, &toggled));
  EXPECT_EQ(toggled.index, 0);
  EXPECT_TRUE(toggled.open);
  const int open = web->Height();
  EXPECT_EQ(open, 19 + 16 + 19 + 16 + 7 + 19 + 40 + 7);
  EXPECT_FALSE(web->ToggleDetailsAt(200, 19 + 16 + 5)) << "what it holds closed it";
  // The second's line lies below its border and padding.
  EXPECT_FALSE(web->ToggleDetailsAt(20, open - 73 + 3)) << "its padding opened it";
  ASSERT_TRUE(web->ToggleDetailsAt(20, open - 73 + 7 + 10, &toggled));
  EXPECT_EQ(toggled.index, 1);
  EXPECT_FALSE(toggled.open);
  EXPECT_EQ(web->Height(), open - 40);
  // One in another's summary, below its words: its own line is its own,
  // the words are the other's.
  web = Load("<details><summary>outer <details><p>x</p></details></summary><p>y</p></details>");
  ASSERT_TRUE(web->ToggleDetailsAt(200, 19 + 10, &toggled));
  EXPECT_EQ(toggled.index, 1);
  ASSERT_TRUE(web->ToggleDetailsAt(200, 10, &toggled));
  EXPECT_EQ(toggled.index, 0);
}

// A summary whose first content is a block, or that holds nothing, has
// its triangle on a line of the summary's text above it, and what it holds
// lies below as it would below a line of that height: the drawing differs
// from one of the same block below a padding only by the triangle, at the
// line's start.
TEST_F(PageDetails, ASummaryHoldingABlockHasItsTriangleOnALineOfItsOwn) {
  const struct {
    const char* summary;  // what it holds
    const char* block;    // the same without the summary
  } cases[] = {
      {"<h2>Installing</h2>", "<h2>Installing</h2>"},
      {"<div>one block</div><div>and another</div>", "<div>one block</div><div>and another</div>"},
      {"", ""},
      {" <p style='margin:0'>after a space</p>", "<p style='margin:0'>after a space</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    auto summary = Load(std::string("<details><summary>") + c.summary + "</summary><p>x</p></details>");
    auto block = Load(std::string("<div style='padding-top:19px'>") + c.block + "</div>");
    EXPECT_EQ(summary->Height(), block->Height());
    const page::Rect triangle = Differing(Draw(*summary), Draw(*block));
    EXPECT_FALSE(triangle.Empty()) << "no triangle";
    EXPECT_GE(triangle.y, 0);
    EXPECT_LE(triangle.y + triangle.height, 19) << "the triangle lies below its line";
    EXPECT_LE(triangle.x + triangle.width, 17) << "the triangle lies past its room";
  }
  // Words first: the triangle stands before them on their line, which
  // moves past it.
  auto words = Load("<details><summary>Words, then <div>a block</div></summary></details>");
  EXPECT_EQ(words->Height(), 38);
}

// Each details is named by its index among the page's, in document order,
// those folded inside a closed one counted; a page laid out again with the
// states the reader left leaves each so.
TEST_F(PageDetails, EachDetailsIsNamedByItsPlaceInThePageAndLaidOutAsNamed) {
  const std::string body =
      "<details><summary>first</summary><details open><summary>folded inside</summary><p>x</p></details></details>"
      "<details><summary>third</summary><p>y</p></details>";
  auto web = Load(body);
  EXPECT_EQ(web->Height(), 38);
  page::DetailsState toggled;
  ASSERT_TRUE(web->ToggleDetailsAt(100, 28, &toggled));
  EXPECT_EQ(toggled.index, 2);
  EXPECT_TRUE(toggled.open);
  const int third_open = web->Height();
  ASSERT_TRUE(web->ToggleDetailsAt(100, 8, &toggled));
  EXPECT_EQ(toggled.index, 0);
  const int both_open = web->Height();
  // The one folded inside, open as the page made it, closed by a tap.
  ASSERT_TRUE(web->ToggleDetailsAt(100, 28, &toggled));
  EXPECT_EQ(toggled.index, 1);
  EXPECT_FALSE(toggled.open);
  const int inner_closed = web->Height();
  EXPECT_LT(inner_closed, both_open);

  EXPECT_EQ(Load(body, {{2, true}})->Height(), third_open);
  EXPECT_EQ(Load(body, {{0, true}, {2, true}})->Height(), both_open);
  EXPECT_EQ(Load(body, {{0, true}, {1, false}, {2, true}})->Height(), inner_closed);
  EXPECT_TRUE(Differing(Draw(*Load(body, {{0, true}, {1, false}, {2, true}})), Draw(*web)).Empty());
  // Indices the page does not have are passed over.
  EXPECT_EQ(Load(body, {{3, true}, {page::kMaxDetailsIndex - 1, true}})->Height(), 38);
}

}  // namespace
