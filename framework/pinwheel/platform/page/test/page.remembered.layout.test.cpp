// Boxes that remember their layout within a layout (layout/remembered.layout.h)
// leave every page laid out exactly as laying each box out afresh does:
// the reference set's pages, the fuzz corpus's, small pages of the shapes
// it answers for (floats, inline-blocks, tables and CSS tables with text
// that wraps, shares of widths, captions, centred tables, positioned
// boxes), and a thousand random pages of those shapes mixed and nested,
// each laid out with and without and every box compared, after the first
// layout and after another. The fuzz target page.remembered.fuzz.cpp
// compares any input so.
#include <gtest/gtest.h>

#include <dirent.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/app/page.source.h"
#include "framework/pinwheel/platform/page/shared/layout/remembered.layout.h"
#include "framework/pinwheel/platform/page/shared/page.viewport.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"
#include "framework/pinwheel/platform/page/test/page.laid.out.boxes.h"
#include "framework/pinwheel/platform/page/test/page.mixed.pages.h"

namespace {

class RememberedLayout : public ::testing::Test {
 protected:
  void TearDown() override { page::remembered_layout::SetEnabled(true); }
  // Every box after the page's first layout, then after it is laid out
  // again.
  std::vector<std::string> LaidOut(const std::string& html, int width, bool remembered) {
    page::remembered_layout::SetEnabled(remembered);
    page::WebPage web(pagetest::TheStylesheet(), &fonts, width, 800);
    std::string reason;
    EXPECT_TRUE(web.Load(html, "http://127.0.0.1/a/page.html", &reason)) << reason;
    std::vector<std::string> boxes;
    if (web.Root()) pagetest::LaidOutBoxes(web.Root(), &boxes);
    web.Relayout();
    if (web.Root()) pagetest::LaidOutBoxes(web.Root(), &boxes);
    page::remembered_layout::SetEnabled(true);
    return boxes;
  }
  // What differs between the page laid out either way at `width` ("" when
  // nothing does).
  std::string Difference(const std::string& html, int width) {
    const std::vector<std::string> afresh = LaidOut(html, width, false);
    return pagetest::FirstDifference(afresh, LaidOut(html, width, true));
  }
  // The page laid out alike either way, at the widths given.
  void ExpectAlike(const std::string& name, const std::string& html, std::initializer_list<int> widths) {
    for (const int width : widths) EXPECT_EQ(Difference(html, width), "") << name << " at " << width;
  }
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
};

constexpr int kRandomPages = 1000;

std::string Nested(const std::string& level, int depth, const std::string& inner = "end") {
  std::string html = "<!DOCTYPE html><body>";
  for (int i = 0; i < depth; ++i) html += level;
  return html + inner;
}

TEST_F(RememberedLayout, SmallPagesOfEachShapeLayOutAsAfresh) {
  const struct {
    const char* name;
    std::string html;
  } pages[] = {
      {"floats", Nested("words before <div style='float:left;margin:3px;padding:2px'>", 7)},
      {"floats right", Nested("a b c <div style='float:right;border:1px solid'>", 7)},
      {"inline-blocks", Nested("some words <span style='display:inline-block;margin:0 4px'>", 7)},
      {"inline-blocks that wrap",
       Nested("many words that wrap at a narrow width <div style='display:inline-block'>", 6, std::string(40, 'w'))},
      {"shares of widths", Nested("x <div style='float:left;padding-left:5%'><div style='width:40%'>a b c d</div>", 5)},
      {"css tables", Nested("<div style='display:table'><div style='display:table-cell;padding:3px'>x y ", 6)},
      {"css tables with margins", Nested("<div style='display:table;margin:10px;border:3px solid'>xx yy ", 6)},
      {"inline tables", Nested("a <div style='display:inline-table;border:1px solid'>b c ", 6)},
      {"tables", Nested("<table><tr><td>a<td>b<tr><td colspan=2><ul><li>x", 5)},
      {"positioned spanning cells",
       Nested("<table><tr><td>a<td>b<tr><td colspan=2 style='position:relative;top:3px'><ul><li>x", 5)},
      {"centred tables", Nested("<table align=center border=1><tr><td>a b<td>", 5)},
      {"captions", Nested("<div style='float:left;width:50px;height:80px'></div><table><caption>a caption that "
                          "wraps</caption><tr><td>c<td>",
                          4)},
      {"absolute boxes", Nested("a <div style='position:absolute;left:10px'>b c <div style='float:left'>", 5)},
      {"tables of set width", Nested("<table width=60%><tr><td>a<td style='width:30px'>", 5)},
      // A cell whose measurements are answered keeps the layout at its
      // width, and the height its content took there, not the row's.
      {"cells answered after their table stretched them",
       "<!DOCTYPE html><body><table><tr><td><td><div style='position:absolute'><div style='width:193px'></div>"
       "<table><caption></caption><tr><td><td><div style='padding:3%'></div><tr><td colspan=2></table></div>"
       "xxxxxxxxxxxxxxxxxxxx in wrapping a xxxxxxxxxxxxxxxxxxxx longerword the xxxxxxxxxxxxxxxxxxxx a "
       "<tr><td colspan=2></table>"},
      {"overflow hidden",
       Nested("<div style='overflow:hidden;margin:2px'>text text <span style='float:right'>r</span>", 6)},
      // Answered at a narrower width than they were laid out at, boxes that
      // shrink to their content: one within, with edges of its own, would
      // no longer shrink there.
      {"floats within floats with edges",
       "<!DOCTYPE html><body><span style='display:inline-block'>y <div style='float:left'><div style='float:left;"
       "margin:0 10px;border:2px solid'><div>xx</div></div></div></span>"},
      {"floats within inline tables with edges",
       "<!DOCTYPE html><body><span style='display:inline-block'>y <div style='display:inline-table'><div "
       "style='float:left;margin:0 10px;padding:5px'><div>xx</div></div></div></span>"},
      // A parent answered from before keeps the edges its children's
      // layouts gave them, though its parent works out its margins anew.
      {"margins folded through blocks",
       "<!DOCTYPE html><body><span style='display:inline-block'><div style='display:table-row'><div "
       "style='overflow:hidden'><div><div style='margin:7px'></div></div></div></div></span>"},
      // A caption's margin is folded by what it is, not by what its last
      // layout left.
      {"captions within inline-blocks",
       "<!DOCTYPE html><body><div style='display:table-cell'><div style='width:123px'><span "
       "style='display:inline-block'><div style='display:table-caption'><div style='margin:11px'>"
       "xxxxxxxxxxxxxxxxxxxx</div></div></span></div></div>the m m word wrapping"},
      // A float that went below the words beside it at one width would
      // stand beside them at a wider one.
      {"floats moved below words",
       "<!DOCTYPE html><body><div style='display:table-cell'><table border=1><tr><td><td><span "
       "style='display:inline-block'>m <div style='float:left;width:112px'>longerword</div></span><tr><td></table>"
       "</div>a in the the a"},
      // The newline ending a preformatted line is moved with the line as
      // it is centred, at every layout the float is given.
      {"preformatted lines centred in a float",
       "<div style='position:absolute'><div style='max-width:97px'><center><div style='float:right;padding:7px;"
       "text-indent:32%'><pre>thethe \n<div>"},
      // A caption holds its floats: whether it stands beside the float
      // before it is asked by its width, which its last layout, a measure
      // of the cells around it, left.
      {"captions beside floats in cells",
       "<div style='display:table-cell'><li style='padding:9%'><div style='display:table-cell'><div "
       "style='float:right;width:63%'>wrapping</div><div style='display:table-caption'>"},
      // Laid out at widths that turn their lines, floats and tables.
      {"lone cells and inline-blocks", Nested("<div style='display:table-cell'>x <span style='display:inline-block'>"
                                              "a few words that wrap ",
                                              8)},
      {"lone rows and floats", Nested("<div style='display:table-row'>x <div style='float:left'>words and words ", 8)},
      {"inline tables around smallest widths",
       Nested("x <div style='display:inline-table'>y <div style='min-width:30px'>z z ", 8)},
      {"inline tables around lines that do not wrap",
       Nested("x <div style='display:inline-table'>y <div style='white-space:nowrap'>z z ", 8)},
  };
  for (const auto& p : pages) ExpectAlike(p.name, p.html, {980, 840, 320, 90});
}

TEST_F(RememberedLayout, ReferenceAndCorpusPagesLayOutAsAfresh) {
  std::vector<std::pair<std::string, std::string>> pages;  // name, path
  const std::string reference = QM_PAGE_REFERENCE_DIR;
  DIR* boxes = opendir((reference + "/boxes").c_str());
  ASSERT_TRUE(boxes);
  while (const dirent* entry = readdir(boxes)) {
    const std::string name = entry->d_name;
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
    const nlohmann::json fixture = nlohmann::json::parse(pagetest::ReadFile(reference + "/boxes/" + name));
    const std::string page = fixture["page"];
    pages.emplace_back(name, page[0] == '/' ? page : reference + "/" + page);
  }
  closedir(boxes);
  DIR* seeds = opendir(QM_PAGE_SEEDS_DIR);
  ASSERT_TRUE(seeds);
  while (const dirent* entry = readdir(seeds)) {
    // The deeply nested ones, laid out afresh, take hours.
    const std::string name = entry->d_name;
    if (name[0] != '.' && name.rfind("nested_", 0) != 0)
      pages.emplace_back(name, std::string(QM_PAGE_SEEDS_DIR) + "/" + name);
  }
  closedir(seeds);
  ASSERT_GE(pages.size(), 20u);
  for (const auto& [name, path] : pages) {
    const std::string body = pagetest::ReadFile(path);
    ASSERT_FALSE(body.empty()) << path << " is missing (its package, scripts/install-deps.sh --test)";
    ExpectAlike(name, page::PageSource(body, "text/html"), {980, 320});
  }
}

TEST_F(RememberedLayout, RandomPagesOfMixedShapesLayOutAsAfresh) {
  // Pages no one chose, of every shape above nested in any order, at any
  // width: a shortcut sound for each shape alone may not be for a mix.
  pagetest::MixedPages pages(79);
  std::mt19937 widths(97);
  int differ = 0;
  for (int i = 0; i < kRandomPages; ++i) {
    const std::string html = pages.Page(1 + i % 6);
    const int width = std::uniform_int_distribution<int>(40, 1000)(widths);
    const std::string difference = Difference(html, width);
    if (difference.empty()) continue;
    if (++differ <= 3) ADD_FAILURE() << "page " << i << " at " << width << ": " << difference << "\n" << html;
  }
  EXPECT_EQ(differ, 0) << "of " << kRandomPages << " pages";
}

}  // namespace
