#pragma once
// Line heights inherited as browsers inherit them: a percentage or a length
// in ems computes to pixels on the element that gives it, and children
// inherit those pixels; a number (1.5) is inherited as the number. litehtml
// hands children the value as written, which each reads against its own
// font, so a heading under `body { font: 80%/126% sans-serif }` would be
// set at 126% of its own size. The page engine's thread, once a document
// is styled and before it is laid out; the tree stays the document's.
#include <litehtml/litehtml.h>

namespace page {

// Gives each element of the tree whose own line height is a percentage or
// a length other than pixels the pixels it computed to, and styles the
// tree again when any was given.
void InheritComputedLineHeights(const litehtml::element::ptr& root);

}  // namespace page
