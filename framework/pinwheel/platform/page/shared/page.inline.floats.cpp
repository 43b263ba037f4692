/*
 * Tells whether an element is laid out only within lines: displayed inline, not floated, and
 * neither absolutely nor fixedly positioned.
 */
#include "framework/pinwheel/platform/page/shared/page.inline.floats.h"

namespace page {

bool LaidOutInLinesOnly(const litehtml::element& el) {
  const litehtml::element_position position = el.get_element_position();
  return el.get_display() == litehtml::display_inline && el.get_float() == litehtml::float_none &&
         position != litehtml::element_position_absolute && position != litehtml::element_position_fixed;
}

}  // namespace page
