#include "framework/pinwheel/platform/page/shared/layout/floats.held.where.cleared.h"

namespace page {

bool HoldsFloats(const litehtml::element& el, bool held) {
  if (el.get_float() != litehtml::float_none) return held;
  const litehtml::element_position position = el.get_element_position();
  const bool in_flow = position != litehtml::element_position_absolute && position != litehtml::element_position_fixed;
  switch (el.get_display()) {
    case litehtml::display_table_caption:
      return true;
    case litehtml::display_inline:
      // Laid out in its block's lines only, never as a box of its own.
      return in_flow ? false : held;
    case litehtml::display_table:
    case litehtml::display_inline_table:
    case litehtml::display_table_row:
    case litehtml::display_table_row_group:
    case litehtml::display_table_header_group:
    case litehtml::display_table_footer_group:
      // Laid out as a grid: what it holds stands in its cells and caption.
      return false;
    default:
      return held;
  }
}

}  // namespace page
