/*
 * Picks out the children in the flow, such as tables and list items, whose edges FreshMargins
 * works out before the base class places them; a plain block answers false.
 */
#include "framework/pinwheel/platform/page/shared/layout/margins.before.placing.h"

namespace page {

bool PlacedByStaleMargins(const litehtml::element& el) {
  if (el.is_inline_box() || el.get_float() != litehtml::float_none) return false;
  const litehtml::style_display display = el.get_display();
  if (display == litehtml::display_none || display == litehtml::display_block) return false;
  const litehtml::element_position position = el.get_element_position();
  return position != litehtml::element_position_absolute && position != litehtml::element_position_fixed;
}

}  // namespace page
