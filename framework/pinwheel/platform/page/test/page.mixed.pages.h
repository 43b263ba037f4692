#pragma once
// Random pages of mixed nested shapes, for tests that lay a page out two
// ways and compare every box: floats, inline-blocks, inline and CSS tables,
// table parts without their table (which the engine wraps in tables of its
// own), tables with captions and spans, positioned and clipped blocks,
// clipped inline elements, floats beside CSS tables in cells, each level
// with widths in pixels or shares, smallest and largest widths, negative
// margins, lines that do not wrap and words of any length, up to `depth`
// levels. The same generator state gives the same page. Any thread;
// returns a string.
#include <random>
#include <string>

namespace pagetest {

class MixedPages {
 public:
  explicit MixedPages(uint32_t seed) : m_rng(seed) {}

  // A page nesting at most `depth` levels of boxes.
  std::string Page(int depth) {
    m_boxes_left = kMostBoxes;
    std::string html = "<!DOCTYPE html><body>";
    Content(depth, &html);
    return html;
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
  bool Chance(int percent) { return Pick(100) < percent; }

  void Words(std::string* html) {
    static const char* const kWords[] = {"a",  "be",  "word", "wrapping", "longerword", "text,", "xxxxxxxxxxxxxxxxxxxx",
                                         "in", "the", "m"};
    for (int i = 0, n = 1 + Pick(6); i < n; ++i) *html += std::string(kWords[Pick(10)]) + " ";
  }

  // A style for one box: its width, its smallest and largest widths,
  // margins, padding and borders, wrapping.
  std::string Style() {
    std::string s;
    if (Chance(25))
      s += Chance(50) ? "width:" + std::to_string(5 + Pick(95)) + "%;"
                      : "width:" + std::to_string(10 + Pick(200)) + "px;";
    if (Chance(15))
      s += Chance(50) ? "min-width:" + std::to_string(Pick(60)) + "%;"
                      : "min-width:" + std::to_string(Pick(150)) + "px;";
    if (Chance(15))
      s += Chance(50) ? "max-width:" + std::to_string(10 + Pick(90)) + "%;"
                      : "max-width:" + std::to_string(20 + Pick(200)) + "px;";
    if (Chance(12)) s += "white-space:nowrap;";
    if (Chance(20))
      s += Chance(50) ? "padding:" + std::to_string(Pick(10)) + "%;" : "padding:" + std::to_string(Pick(8)) + "px;";
    if (Chance(20)) s += "margin:" + std::to_string(Pick(12)) + "px;";
    // A negative margin: a box needs less than what it holds.
    if (Chance(10))
      s += std::string(Chance(50) ? "margin-left:-" : "margin-right:-") + std::to_string(1 + Pick(20)) + "px;";
    if (Chance(8)) s += "margin-left:auto;margin-right:auto;";
    if (Chance(8)) s += std::string(kSides[Pick(4)]) + ":-" + std::to_string(1 + Pick(20)) + "px;";
    if (Chance(15)) s += "border:" + std::to_string(1 + Pick(3)) + "px solid;";
    if (Chance(8)) s += "text-align:center;";
    if (Chance(6)) s += "overflow:hidden;";
    if (Chance(5)) s += "text-indent:" + std::to_string(Pick(20)) + (Chance(50) ? "%;" : "px;");
    return s;
  }

  static constexpr const char* kSides[] = {"margin-left", "margin-right", "margin-top", "margin-bottom"};

  // One box and what it holds.
  void Box(int depth, std::string* html) {
    const std::string st = Style();
    auto div = [&](const std::string& more) { *html += "<div style='" + more + st + "'>"; };
    switch (Pick(18)) {
      case 0:
        div(Chance(50) ? "float:left;" : "float:right;");
        Content(depth, html);
        *html += "</div>";
        break;
      case 1:
        *html += "<span style='display:inline-block;" + st + "'>";
        Content(depth, html);
        *html += "</span>";
        break;
      case 2:
        div("display:inline-table;");
        Content(depth, html);
        *html += "</div>";
        break;
      case 3:
        div("display:table;");
        *html += "<div style='display:table-row'><div style='display:table-cell'>";
        Content(depth, html);
        *html += "</div>";
        if (Chance(50)) {
          *html += "<div style='display:table-cell'>";
          Words(html);
          *html += "</div>";
        }
        *html += "</div></div>";
        break;
      case 4:
        div("display:table-cell;");
        Content(depth, html);
        *html += "</div>";
        break;
      case 5:
        div("display:table-row;");
        Content(depth, html);
        *html += "</div>";
        break;
      case 6:
        div("display:table-row-group;");
        Content(depth, html);
        *html += "</div>";
        break;
      case 7: {
        *html += "<table" + std::string(Chance(30) ? " border=1" : "") + (Chance(20) ? " width=80%" : "") + " style='" +
                 st + "'>";
        if (Chance(30)) {
          *html += "<caption>";
          Words(html);
          *html += "</caption>";
        }
        *html += "<tr><td>";
        Words(html);
        *html += "<td>";
        Content(depth, html);
        *html += "<tr><td colspan=" + std::to_string(1 + Pick(2)) + ">";
        Words(html);
        *html += "</table>";
        break;
      }
      case 8:
        div("overflow:hidden;");
        Content(depth, html);
        *html += "</div>";
        break;
      case 9:
        div("position:absolute;left:" + std::to_string(Pick(40)) + "px;");
        Content(depth, html);
        *html += "</div>";
        break;
      case 10:
        div("display:table-caption;");
        Content(depth, html);
        *html += "</div>";
        break;
      case 11:
        *html += "<ul><li style='" + st + "'>";
        Content(depth, html);
        *html += "</ul>";
        break;
      case 12:
        *html += "<span style='" + st + "'>";
        Content(depth, html);
        *html += "</span>";
        break;
      case 13:
        div("position:relative;top:2px;");
        Content(depth, html);
        *html += "</div>";
        break;
      case 14:
        *html += "<span style='overflow:hidden;" + st + "'>";
        Content(depth, html);
        *html += "</span>";
        break;
      case 15: {
        // A float beside a CSS table, the two in a cell of a table or of
        // none.
        const bool td = Chance(50);
        *html += td ? "<table><tr><td>" : "<div style='display:table-cell'>";
        *html += "<div style='float:" + std::string(Chance(50) ? "left" : "right") + ";" + st + "'>";
        Words(html);
        *html += "</div><div style='display:table'><div style='display:table-cell'>";
        Content(depth, html);
        *html += td ? "</div></div></table>" : "</div></div></div>";
        break;
      }
      default:
        div("");
        Content(depth, html);
        *html += "</div>";
        break;
    }
  }

  // Words and boxes side by side, the boxes a level deeper.
  void Content(int depth, std::string* html) {
    for (int i = 0, n = 1 + Pick(3); i < n; ++i) {
      if (depth > 0 && m_boxes_left > 0 && Chance(60)) {
        --m_boxes_left;
        Box(depth - 1, html);
      } else {
        Words(html);
      }
    }
  }

  // Boxes a page holds at most: laid out afresh, each level multiplies
  // the work of what it holds.
  static constexpr int kMostBoxes = 30;
  std::mt19937 m_rng;
  int m_boxes_left = 0;
};

}  // namespace pagetest
