#pragma once
// Whether a box that shrinks to its content lays out alike at any offer
// its content fits within, given a layout that took no turn (a line that
// did not hold what came next, a float moved down, a table narrowed:
// remembered.layout.h counts them). The engine lays such a box out at
// the offer, then again at the width its content took: where nothing in
// it turned on the offer, the content takes the same width at any offer
// wider than that, and the second layout is the one it was. That holds
// while nothing the box holds is sized or placed by the offer itself: no
// share of a width (width, smallest and largest widths, margins, padding,
// indent, offsets), no margin set to auto, no line aligned but to the
// left, no float to the right, no box placed out of the flow, no caption,
// no picture (the engine narrows one to its line), and every box that
// holds others is one of the page's own, which count their turns. A box
// nested in others whose widths each offer it another width then lays
// out once, not once an ancestor.
// The page engine's thread (what it keeps is the thread's, for the layout
// under way); `el` belongs to the caller.
#include <litehtml/litehtml.h>

namespace page {

// Whether `el` is laid out at the width its content takes when offered
// more: a float, an inline-block, a table.
bool ShrinksToContent(const litehtml::element& el);

// Whether `el` is a box that shrinks to its content and lays out alike at
// every offer its content fits within, as above. Answers from what it
// worked out within the outermost layout under way
// (remembered_layout::CurrentLayout).
bool ShrinksAlike(const litehtml::element& el);

}  // namespace page
