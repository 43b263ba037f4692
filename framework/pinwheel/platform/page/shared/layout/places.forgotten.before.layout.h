#pragma once
// Boxes placed beside floats by their width as a page's first layout
// places them, at every layout. Before it lays out a box that holds its
// own floats (a table, a block whose overflow is not visible) or a
// picture, litehtml asks whether the box fits beside the floats on its
// line by the width the box has: the width of its last layout, none the
// first time. So a page's first layout set a table beside a float that
// its next moved below it. Every element forgets where its last layout
// put it before a layout starts, so each layout starts as the first did.
// The page engine's thread; the elements belong to the document.
#include <litehtml/litehtml.h>

namespace page {

// Before a layout of the page under `root`: every element forgets its
// place.
void ForgetPlaces(const litehtml::element::ptr& root);

}  // namespace page
