#include "framework/pinwheel/platform/page/shared/layout/line.strut.quirk.h"

#include <strings.h>

#include "framework/pinwheel/platform/page/shared/layout/margins.quirks.and.empty.blocks.h"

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
struct ItemsOf {
  using type = litehtml::elements_vector litehtml::line_box::*;
  friend type Pointer(ItemsOf);
};
template struct Reach<LineHeightOf, &litehtml::line_box::m_line_height>;
template struct Reach<FontMetricsOf, &litehtml::line_box::m_font_metrics>;
template struct Reach<ItemsOf, &litehtml::line_box::m_items>;

// Whether the block is a list item whose marker is drawn.
bool Marked(const litehtml::html_tag& block) {
  if (block.get_display() != litehtml::display_list_item) return false;
  const char* type = block.get_style_property("list-style-type", true, "disc");
  return !type || strcasecmp(type, "none") != 0;
}

}  // namespace

void LineText::Read(const litehtml::html_tag& block, litehtml::box& line) {
  // litehtml only adds to a line's items; a break stands at the start of
  // the line after it, and one beside what shows is no text of its own.
  const litehtml::elements_vector& items = static_cast<litehtml::line_box&>(line).*Pointer(ItemsOf{});
  if (m_line != &line || items.size() < m_read) *this = LineText();
  m_line = &line;
  for (; m_read < items.size() && !m_own; ++m_read) {
    const litehtml::element& item = *items[m_read];
    if (item.is_break()) {
      m_broken = true;
      continue;
    }
    if (item.skip()) continue;
    const bool own = item.parent().get() == &block && item.get_display() == litehtml::display_inline_text;
    if (item.is_white_space()) {
      m_space = m_space || own;
      continue;
    }
    m_own = own || m_space;
    m_shown = true;
  }
}

bool UnderLineHeightQuirk(const litehtml::html_tag& block) { return InLineHeightQuirkMode(block); }

bool SetLineStrut(litehtml::html_tag& block, litehtml::box& line, const LineText& text, bool first_line,
                  int line_height) {
  auto& strut = static_cast<litehtml::line_box&>(line);
  if ((first_line && Marked(block)) || text.OwnText()) {
    strut.*Pointer(LineHeightOf{}) = line_height;
    block.get_font(&(strut.*Pointer(FontMetricsOf{})));
    return true;
  }
  strut.*Pointer(LineHeightOf{}) = 0;
  strut.*Pointer(FontMetricsOf{}) = litehtml::font_metrics();
  return false;
}

}  // namespace page
