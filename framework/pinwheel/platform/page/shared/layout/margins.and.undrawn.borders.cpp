/*
 * Works out how borders change a block's box: sides that are not drawn lose their width, and a
 * block's top margin is cut by the bottom margin the block above it keeps. Bordered calls in here
 * once litehtml has read the styles, and again each time it works out the edges. The sibling's
 * margin is read as it stands, so the upper block's edges must be worked out before the lower
 * one's.
 */
#include "framework/pinwheel/platform/page/shared/layout/margins.and.undrawn.borders.h"

#include "framework/pinwheel/platform/page/shared/layout/lines.at.br.h"
#include "framework/pinwheel/platform/page/shared/page.siblings.h"

namespace page {

namespace {

using litehtml::element;

void DropUndrawn(litehtml::css_border* side, int* width) {
  if (side->style != litehtml::border_style_none && side->style != litehtml::border_style_hidden) return;
  side->width.set_value(0, litehtml::css_units_px);
  *width = 0;
}

// A block in its parent's flow, which folds its margins with its
// siblings': not inline, floated or positioned out of the flow.
bool BlockInFlow(const element& el) {
  const litehtml::style_display display = el.get_display();
  if (display != litehtml::display_block && display != litehtml::display_list_item &&
      display != litehtml::display_table)
    return false;
  const litehtml::element_position position = el.get_element_position();
  return el.get_float() == litehtml::float_none && position != litehtml::element_position_absolute &&
         position != litehtml::element_position_fixed;
}

}  // namespace

void DropUndrawnBorders(litehtml::css_borders* borders, litehtml::margins* widths) {
  DropUndrawn(&borders->left, &widths->left);
  DropUndrawn(&borders->top, &widths->top);
  DropUndrawn(&borders->right, &widths->right);
  DropUndrawn(&borders->bottom, &widths->bottom);
}

int PreviousSiblingKeptMargin(const element& el) {
  const element::ptr parent = el.parent();
  if (!parent || !BlockInFlow(el)) return 0;
  for (int i = ChildIndex(*parent, el) - 1; i >= 0; --i) {
    const element::ptr before = parent->get_child(i);
    if (!before || !ShowsInLine(*before)) continue;
    const litehtml::element_position position = before->get_element_position();
    // Floats and positioned boxes lie outside the flow, so the search goes on past them to an
    // earlier sibling.
    if (before->get_float() != litehtml::float_none || position == litehtml::element_position_absolute ||
        position == litehtml::element_position_fixed)
      continue;
    // What litehtml folds itself, and what follows a line, is left as it is.
    if (!BlockInFlow(*before) || before->border_bottom() + before->padding_bottom() == 0) return 0;
    return before->margin_bottom() > 0 ? before->margin_bottom() : 0;
  }
  return 0;
}

int TopMarginBesidePrevious(const element& el, int top) {
  if (top <= 0) return top;
  const int kept = PreviousSiblingKeptMargin(el);
  // With a top of 20 and 16 kept above, 4 is left and the gap comes to 20; with a top of 10, 0 is
  // left and the gap stays 16.
  return kept <= 0 ? top : (top > kept ? top - kept : 0);
}

}  // namespace page
