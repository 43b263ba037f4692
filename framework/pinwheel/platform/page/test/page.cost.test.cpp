// What a page's shape costs the layout, judged by the work done (cells and
// boxes laid out) and by this thread's CPU time beside a page of the same
// size that costs by the element: nested tables, floats, inline-blocks and
// CSS tables grow by a bounded amount a level, not by a factor, line breaks
// and rules cost about what blocks cost, and what is kept for their places
// ends with its document. And lengths far past int's range lay out without
// undefined behaviour (these tests run under UBSan).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/generic/test/thread.cpu.clock.h"
#include "framework/pinwheel/platform/page/shared/layout/remembered.layout.h"
#include "framework/pinwheel/platform/page/shared/page.viewport.h"
#include "framework/pinwheel/platform/page/shared/web.page.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"
#include "framework/pinwheel/platform/page/test/page.nested.constructs.h"

namespace {

const char kAddress[] = "http://127.0.0.1/a/page.html";

class PageCost : public ::testing::Test {
 protected:
  std::unique_ptr<page::WebPage> Load(const std::string& html) {
    auto web = std::make_unique<page::WebPage>(pagetest::TheStylesheet(), &fonts, page::kDesktopWidth, 1);
    std::string reason;
    EXPECT_TRUE(web->Load(html, kAddress, &reason)) << reason;
    return web;
  }
  // This thread's CPU seconds to parse and lay the page out.
  double Seconds(const std::string& html) {
    const double start = ThreadCpuSeconds();
    Load(html);
    return ThreadCpuSeconds() - start;
  }
  // The cells laid out while the page was parsed and laid out.
  int64_t CellLayouts(const std::string& html) {
    const int64_t start = page::CellLayouts();
    Load(html);
    return page::CellLayouts() - start;
  }
  // The boxes laid out afresh, and the cells, while the page was parsed and
  // laid out.
  int64_t Layouts(const std::string& html) {
    const int64_t boxes = page::BoxLayouts(), cells = page::CellLayouts();
    Load(html);
    return page::BoxLayouts() - boxes + page::CellLayouts() - cells;
  }
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
};

// Each level a row of two cells, then a cell across both holding a list
// whose item holds the next level.
std::string NestedTables(int depth) {
  std::string html = "<!DOCTYPE html><body>";
  for (int i = 0; i < depth; ++i) html += "<table><tr><td>a<td>b<tr><td colspan=2><ul><li>x";
  return html;
}

// Each level a table of one column whose set width is narrower than the
// cell around it, so that its cell is laid out at the width it measured.
std::string NestedOneColumnTables(int depth) {
  std::string html = "<!DOCTYPE html><body>";
  for (int i = 0; i < depth; ++i) html += "<table width=95% cellspacing=2><tr><td>x";
  return html;
}

std::string Repeated(const std::string& head, const std::string& line, int count) {
  std::string html = "<!DOCTYPE html><head>" + head + "</head><body>";
  for (int i = 0; i < count; ++i) html += line;
  return html;
}

TEST_F(PageCost, NestedTablesCostABoundedAmountMoreALevel) {
  // Each cell was laid out at its narrowest, at its widest and at its
  // width, and a table within afresh at each: three times the work a level
  // (5 levels: 759 cell layouts; 10: 94,325). A table of one column with a
  // set width lays its cell out once to measure it and again at the same
  // width where it goes, each time the next table within afresh (5 levels:
  // 62; 10: 2,046): that layout stands, and the cell is moved.
  for (std::string (*shape)(int) : {NestedTables, NestedOneColumnTables}) {
    const int64_t five = CellLayouts(shape(5));
    const int64_t ten = CellLayouts(shape(10));
    ASSERT_GT(five, 0);
    ASSERT_LE(ten, 5 * five) << five << " cell layouts at 5 levels, " << ten << " at 10";
  }
  // 20 levels took hours; now a small part of the worker's 10 s.
  const double seconds = Seconds(NestedTables(20));
  EXPECT_LT(seconds, 5.0);
}

// Boxes nested `depth` deep, each level opened by `level`.
std::string Nested(const std::string& level, int depth) {
  std::string html = "<!DOCTYPE html><body>";
  for (int i = 0; i < depth; ++i) html += level;
  return html + "end";
}

TEST_F(PageCost, NestedBoxesThatShrinkToTheirContentCostABoundedAmountMoreALevel) {
  // Each was laid out at the width offered, then at its content's, and a
  // box within afresh at each (a table's cells three times): about twice
  // the work a level for floats and inline-blocks, 2.6 to 2.8 times for
  // CSS and inline tables, and for nested tables whose spanning cell is
  // placed relatively; 23 levels of each took the worker's whole 10 s.
  const struct {
    const char* name;
    const char* level;
  } shapes[] = {
      {"floats", "words <div style='float:left'>"},
      {"inline-blocks", "words <span style='display:inline-block'>"},
      {"css tables", "<div style='display:table'><div style='display:table-cell'>x "},
      {"inline tables", "x <div style='display:inline-table'>y "},
      {"tables with a positioned spanning cell",
       "<table><tr><td>a<td>b<tr><td colspan=2 style='position:relative;top:2px'><ul><li>x"},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const int64_t six = Layouts(Nested(shape.level, 6));
    const int64_t twelve = Layouts(Nested(shape.level, 12));
    ASSERT_GT(six, 0);
    // Twice the depth: four times the work at most where a level adds work
    // in proportion to the levels (515 and 2007 layouts for the tables,
    // nested in list items, whose narrowest measure each level offers less
    // than nothing to what it holds); twice where each box lays out once
    // for the widths its content fits alike within (12 and 24 for floats
    // whose words do not wrap); 64 times and more where it doubled.
    ASSERT_LE(twelve, 5 * six) << six << " layouts at 6 levels, " << twelve << " at 12";
    // A small part of the worker's 10 s, far from the hours it took.
    EXPECT_LT(Seconds(Nested(shape.level, 23)), 5.0);
  }
}

TEST_F(PageCost, TablePartsWithoutTheirTableAndInlineTablesCostInProportionToTheirBoxes) {
  // Table parts without their table are wrapped by the engine in tables of
  // its own, whose cells it measures and lays out three times each, and an
  // inline table measures what it holds as much: a level of either
  // multiplied the work by 2.2 to 2.5 (16 levels of lone cells, rows or row
  // groups took the worker's whole 10 s, an inline table around a box of a
  // share of its width, a smallest or largest width or lines that do not
  // wrap 14 to 18 levels as much). Remembered, where a box that shrinks to
  // its content lay a level within another, each of its ancestors' widths
  // was another width it was laid out at: twice the depth was up to four
  // times the work (1,091 and 4,611 layouts at 16 and 32 levels of cells
  // and floats). Laid out at a width its content fits within, with no turn
  // the width took, such a box lays out as it did: twice the depth is twice
  // the boxes, and no more than that much more work (380 and 780).
  const struct {
    const char* name;
    const char* level;
  } shapes[] = {
      {"cells", "<div style='display:table-cell'>x "},
      {"rows", "<div style='display:table-row'>x "},
      {"row groups", "<div style='display:table-row-group'>x "},
      {"cells and inline-blocks", "<div style='display:table-cell'>x <span style='display:inline-block'>y "},
      {"rows and inline-blocks", "<div style='display:table-row'>x <span style='display:inline-block'>y "},
      {"row groups and inline-blocks", "<div style='display:table-row-group'>x <span style='display:inline-block'>y "},
      {"cells and floats", "<div style='display:table-cell'>x <div style='float:left'>y "},
      {"rows and floats", "<div style='display:table-row'>x <div style='float:left'>y "},
      {"row groups and floats", "<div style='display:table-row-group'>x <div style='float:left'>y "},
      {"inline tables around shares", "x <div style='display:inline-table'>y <div style='width:50%'>z "},
      {"inline tables around smallest widths", "x <div style='display:inline-table'>y <div style='min-width:30px'>z "},
      {"inline tables around largest widths", "x <div style='display:inline-table'>y <div style='max-width:300px'>z "},
      {"inline tables around lines that do not wrap",
       "x <div style='display:inline-table'>y <div style='white-space:nowrap'>z "},
      {"css tables", "<div style='display:table'><div style='display:table-cell'>x "},
      {"inline tables", "x <div style='display:inline-table'>y "},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const int64_t sixteen = Layouts(Nested(shape.level, 16));
    const int64_t thirty_two = Layouts(Nested(shape.level, 32));
    ASSERT_GT(sixteen, 0);
    // Twice the boxes; a little more than twice the work where what is laid
    // out once a page (its body, the outermost table) counts less at
    // depth; four times where the work grows with the square of the depth.
    EXPECT_LE(thirty_two, 2.5 * double(sixteen)) << sixteen << " layouts at 16 levels, " << thirty_two << " at 32";
  }
}

TEST_F(PageCost, EveryConstructAndPairNestedCostsInProportionToItsDepth) {
  // Each box that shrinks to its content, and each cell, is measured once
  // a layout (at its narrowest and widest) and laid out once at its width:
  // twice the depth, twice the boxes and twice the work, whatever nests.
  // A box kept eight of the widths it was offered and the widths nesting
  // offers grow with the depth: past them each level laid out what it held
  // again (tables beside words that wrap, 16 levels: 320,082 layouts, 20
  // levels the worker's whole 10 s).
  const std::vector<pagetest::NestedConstruct>& constructs = pagetest::NestedConstructs();
  for (size_t i = 0; i < constructs.size(); ++i) {
    for (size_t j = i; j < constructs.size(); ++j) {
      const pagetest::NestedConstruct &first = constructs[i], &second = constructs[j];
      SCOPED_TRACE(std::string(first.name) + " and " + second.name);
      // 16, 32 and 64 levels, or a quarter of the most the engine takes.
      const int most = pagetest::MostLevels(first, second, page::kMaxPageDepth);
      int levels = std::min(16, most / 4);
      int64_t before = Layouts(pagetest::NestedPage(first, second, levels));
      ASSERT_GT(before, 0);
      for (int step = 0; step < 2; ++step, levels *= 2) {
        const int64_t twice = Layouts(pagetest::NestedPage(first, second, 2 * levels));
        EXPECT_LE(twice, 2.5 * double(before)) << before << " layouts at " << levels << " levels, " << twice << " at "
                                               << 2 * levels;
        before = twice;
      }
      // As deep as the engine takes, a bounded number of layouts a level
      // (one construct at a time: the pairs add no more than their parts).
      if (i != j) continue;
      const int64_t deepest = Layouts(pagetest::NestedPage(first, second, most));
      EXPECT_LE(deepest, 64 * int64_t{most}) << deepest << " layouts at " << most << " levels";
    }
  }
}

TEST_F(PageCost, NestedTablesLayOutAsBefore) {
  // Measured or not, each cell ends at the width its table gives it: the
  // innermost list item lies further right a level, and the two cells of
  // each first row share the width of the cell across them.
  const std::unique_ptr<page::WebPage> web = Load(NestedTables(4) + "<table><tr><td id=a>one<td id=b>two</table>");
  litehtml::element::ptr root = web->Root();
  ASSERT_TRUE(root);
  const litehtml::element::ptr a = root->select_one("#a"), b = root->select_one("#b");
  ASSERT_TRUE(a && b);
  EXPECT_GT(a->get_position().width, 0);
  EXPECT_EQ(a->get_position().y, b->get_position().y);
  EXPECT_GT(b->get_position().x, a->get_position().x + a->get_position().width - 1);
  // Laid out again (as when pictures arrive), the same.
  const litehtml::position before_a = a->get_position(), before_b = b->get_position();
  web->Relayout();
  EXPECT_EQ(a->get_position().x, before_a.x);
  EXPECT_EQ(a->get_position().width, before_a.width);
  EXPECT_EQ(b->get_position().x, before_b.x);
  EXPECT_EQ(b->get_position().width, before_b.width);
}

TEST_F(PageCost, LineBreaksAndRulesCostAboutWhatBlocksCost) {
  // Each break looked itself up among its parent's children, and each rule
  // walked them from the first to itself: the square of their count (6,000
  // lines: 4.6 and 6.4 times the divs' time; now 0.9 and 1.7).
  constexpr int kLines = 6000;
  const double divs = Seconds(Repeated("", "<div>line</div>", kLines));
  const double breaks = Seconds(Repeated("", "line<br>", kLines));
  const double rules = Seconds(Repeated("", "line<hr>", kLines));
  EXPECT_LT(breaks, 3 * divs) << breaks << " s for breaks, " << divs << " s for divs";
  EXPECT_LT(rules, 3 * divs) << rules << " s for rules, " << divs << " s for divs";
}

TEST_F(PageCost, MarginsThatAddUpPastTheRangeOfIntLayOut) {
  // Lengths each within int's range whose sums are not: a block's width
  // less its side margins (worked out as its first child's margin is
  // folded into its own), margins on both sides of a border, a minimum
  // height and the margin below inside it.
  const std::unique_ptr<page::WebPage> web = Load(
      "<!DOCTYPE html><body><div style='margin-left:2000000000px;margin-right:2000000000px'><p>a</p></div>"
      "<div style='margin-left:-2000000000px;margin-right:-2000000000px'><p>b</p></div>"
      "<div style='border:1px solid;margin-bottom:2000000000px'>c</div><div style='margin-top:2000000000px'><p>d</p>"
      "</div><div style='min-height:2000000000px'><div style='border:1px solid;margin-bottom:2000000000px'>e</div>"
      "</div><div style='border:1px solid;margin-bottom:2000000000px'>f</div><div style='margin-top:-2000000000px'>"
      "<p style='margin-top:2000000000px'>g</p></div>");
  ASSERT_TRUE(web->Loaded());
}

TEST_F(PageCost, WhereBreaksStandIsKeptForTheirDocumentOnly) {
  // A break looks itself up among its siblings through indices its page
  // keeps: they went on growing over every page a worker showed (20.7 MB
  // to 37.2 over 30 pages of breaks) while each new document could take a
  // freed one's address. A new document keeps only what it indexes itself
  // (bordered blocks look up the block before them too), and a page
  // refused keeps none.
  std::string reason;
  const std::string plain = Repeated("", "<p>a</p>", 50);
  auto fresh = std::make_unique<page::WebPage>(pagetest::TheStylesheet(), &fonts, page::kDesktopWidth, 1);
  ASSERT_TRUE(fresh->Load(plain, kAddress, &reason)) << reason;
  const size_t own = fresh->Container().Siblings().Parents();
  auto web = std::make_unique<page::WebPage>(pagetest::TheStylesheet(), &fonts, page::kDesktopWidth, 1);
  const std::string breaks = Repeated("", "<p>a<br>b<br>c</p>", 50);
  ASSERT_TRUE(web->Load(breaks, kAddress, &reason)) << reason;
  EXPECT_GE(web->Container().Siblings().Parents(), own + 50);
  ASSERT_TRUE(web->Load(plain, kAddress, &reason)) << reason;
  EXPECT_EQ(web->Container().Siblings().Parents(), own);
  ASSERT_TRUE(web->Load(breaks, kAddress, &reason)) << reason;
  ASSERT_FALSE(web->Load(Repeated("", "<i>", page::kMaxPageTags + 1), kAddress, &reason));
  EXPECT_EQ(web->Container().Siblings().Parents(), 0u);
}

TEST_F(PageCost, LengthsPastTheRangeOfIntLayOut) {
  // The block after a bordered one (a rule) has its top margin folded with
  // the rule's margin below, in pixels or ems (written in digits: the engine
  // reads no exponent, and "1e12em" would be 1 with no unit): a margin past
  // int's range, either way, is folded with no overflow of ours and leaves
  // the rule its own. (Where the engine then puts the block is its own
  // int's business: past its range it wraps.)
  for (const char* margin : {"3000000000px", "-3000000000px", "1000000000000em", "-1000000000000em"}) {
    SCOPED_TRACE(margin);
    const std::unique_ptr<page::WebPage> web =
        Load(std::string("<!DOCTYPE html><body><p>a</p><hr><p style='margin-top:") + margin + "'>b</p>");
    ASSERT_TRUE(web->Loaded());
    const litehtml::element::ptr rule = web->Root()->select_one("hr");
    ASSERT_TRUE(rule);
    EXPECT_GT(rule->get_margins().bottom, 0);
  }
}

}  // namespace
