#include "framework/pinwheel/platform/page/shared/page.line.strut.h"

#include <strings.h>

#include "framework/pinwheel/platform/page/shared/page.quirks.h"

namespace page {

namespace {

// litehtml keeps a line's strut in members of its own; an explicit
// instantiation may name them, and hands their pointers out here.
template <class Tag, typename Tag::type Member>
struct Reach {
  friend typename Tag::type Pointer(Tag) { return Member; }
};
struct LineHeightOf {
  using type = int litehtml::line_box::*;
  friend type Pointer(LineHeightOf);
};
struct FontMetricsOf {
  using type = litehtml::font_metrics litehtml::line_box::*;
  friend type Pointer(FontMetricsOf);
};
template struct Reach<LineHeightOf, &litehtml::line_box::m_line_height>;
template struct Reach<FontMetricsOf, &litehtml::line_box::m_font_metrics>;

// Whether the line holds the block's own text: a word, or a space that
// words or boxes follow (spaces at the line's ends are dropped), or is a
// line a break leaves empty. litehtml sets a break at the start of the
// line after it; one beside what shows is no text of its own.
bool HoldsOwnText(const litehtml::html_tag& block, litehtml::box& line) {
  litehtml::elements_vector items;
  line.get_elements(items);
  bool space = false;  // a space of the block's own waiting for what follows
  bool broken = false, shown = false;
  for (const litehtml::element::ptr& item : items) {
    if (item->is_break()) {
      broken = true;
      continue;
    }
    if (item->skip()) continue;
    const bool own = item->parent().get() == &block && item->get_display() == litehtml::display_inline_text;
    if (item->is_white_space()) {
      space = space || own;
      continue;
    }
    if (own || space) return true;
    shown = true;
  }
  return broken && !shown;
}

// Whether the block is a list item whose marker is drawn.
bool Marked(const litehtml::html_tag& block) {
  if (block.get_display() != litehtml::display_list_item) return false;
  const char* type = block.get_style_property("list-style-type", true, "disc");
  return !type || strcasecmp(type, "none") != 0;
}

}  // namespace

bool SetLineStrut(litehtml::html_tag& block, litehtml::box& line, bool first_line, int line_height) {
  if (!InLineHeightQuirkMode(block)) return true;
  auto& strut = static_cast<litehtml::line_box&>(line);
  if ((first_line && Marked(block)) || HoldsOwnText(block, line)) {
    strut.*Pointer(LineHeightOf{}) = line_height;
    block.get_font(&(strut.*Pointer(FontMetricsOf{})));
    return true;
  }
  strut.*Pointer(LineHeightOf{}) = 0;
  strut.*Pointer(FontMetricsOf{}) = litehtml::font_metrics();
  return false;
}

}  // namespace page
