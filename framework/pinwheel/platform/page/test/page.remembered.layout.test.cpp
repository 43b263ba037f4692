// Boxes that remember their layout within a layout (page.remembered.layout.h)
// leave every page laid out exactly as laying each box out afresh does:
// the reference set's pages, the fuzz corpus's, and small pages of the
// shapes it answers for (floats, inline-blocks, tables and CSS tables with
// text that wraps, shares of widths, captions, centred tables, positioned
// boxes), each laid out with and without and every box compared.
#include <gtest/gtest.h>

#include <dirent.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/app/page.source.h"
#include "framework/pinwheel/platform/page/shared/page.remembered.layout.h"
#include "framework/pinwheel/platform/page/shared/page.viewport.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"

namespace {

// Every element's tag, box and margins in document order, one line each.
void Boxes(const litehtml::element::ptr& el, std::vector<std::string>* out) {
  const litehtml::position& p = el->get_position();
  const litehtml::margins& m = el->get_margins();
  const char* tag = el->get_tagName();
  out->push_back(std::string(tag ? tag : "#") + " " + std::to_string(p.x) + "," + std::to_string(p.y) + " " +
                 std::to_string(p.width) + "x" + std::to_string(p.height) + " m" + std::to_string(m.left) + "," +
                 std::to_string(m.top) + "," + std::to_string(m.right) + "," + std::to_string(m.bottom));
  for (size_t i = 0, n = el->get_children_count(); i < n; ++i) Boxes(el->get_child(int(i)), out);
}

class RememberedLayout : public ::testing::Test {
 protected:
  void TearDown() override { page::remembered_layout::SetEnabled(true); }
  std::vector<std::string> LaidOut(const std::string& html, int width, bool remembered) {
    page::remembered_layout::SetEnabled(remembered);
    page::WebPage web(pagetest::TheStylesheet(), &fonts, width, 800);
    std::string reason;
    EXPECT_TRUE(web.Load(html, "http://127.0.0.1/a/page.html", &reason)) << reason;
    web.Relayout();
    std::vector<std::string> boxes;
    if (web.Root()) Boxes(web.Root(), &boxes);
    page::remembered_layout::SetEnabled(true);
    return boxes;
  }
  // The page laid out alike either way, at the widths given.
  void ExpectAlike(const std::string& name, const std::string& html, std::initializer_list<int> widths) {
    for (const int width : widths) {
      SCOPED_TRACE(name + " at " + std::to_string(width));
      const std::vector<std::string> afresh = LaidOut(html, width, false);
      const std::vector<std::string> remembered = LaidOut(html, width, true);
      ASSERT_EQ(afresh.size(), remembered.size());
      int shown = 0;
      for (size_t i = 0; i < afresh.size() && shown < 5; ++i) {
        if (afresh[i] == remembered[i]) continue;
        ADD_FAILURE() << "box " << i << ": afresh " << afresh[i] << ", remembered " << remembered[i];
        ++shown;
      }
    }
  }
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
};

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
      {"overflow hidden",
       Nested("<div style='overflow:hidden;margin:2px'>text text <span style='float:right'>r</span>", 6)},
  };
  for (const auto& p : pages) ExpectAlike(p.name, p.html, {980, 320, 90});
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

}  // namespace
