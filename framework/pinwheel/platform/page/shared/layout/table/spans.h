#pragma once
// Cells' spans as HTML reads them, written into the parse before the page
// engine builds its tables. The engine reads `colspan` and `rowspan` with
// atoi on any element that lays out as a cell, and lays a table out from
// what it read: a span of 0 or less places the cell's last column or row
// before its first, and the layout then reads and writes the box of row
// (or column) -1, outside the engine's own arrays; an uncapped colspan on
// a CSS cell makes a grid of billions of cells. HTML reads a span only on
// <td> and <th>: a colspan from 1 to 1000 (1 where it is 0 or no number),
// a rowspan up to 65534 and to the end of its row group at most, 0 for
// all rows left in the group (1 outside a row). Any other element spans
// one. Any thread; the tree is the caller's and is changed in place.
#include <gumbo.h>

namespace page {

// What a cell may span, as HTML bounds it: past these the layout's grid,
// the product of a table's columns and rows, would take minutes.
constexpr int kMaxColspan = 1000;
constexpr int kMaxRowspan = 65534;

// Rewrites each span attribute whose value the engine would read otherwise
// than HTML does (others are left as they are written, for the style
// sheets' attribute selectors). Walks the tree without recursion. A value
// that finds no memory is left undone.
void BoundTableSpans(GumboNode* root);

}  // namespace page
