#pragma once
// Where things lie on a laid-out page, in document pixels: the block a
// reader's double tap means, and the text at the top of what the view shows,
// marked before the page is laid out again and found after it, so the view
// can keep the reader's place. Both walk litehtml's element tree, where each
// element's position is relative to its parent's content box (as it is
// drawn). The page's thread; the tree is only read, and a mark holds a
// reference to its element, which a relayout keeps.
#include <litehtml/litehtml.h>

#include "framework/pinwheel/platform/page/shared/page.zoom.h"

namespace page {

// The content box of the block under the point (x, y) that holds text: the
// deepest block, list item, table cell or caption around it with text of
// its own (not only in blocks inside it). A point in a block whose text all
// lies in blocks within it (between two paragraphs, between a table's
// cells) takes the nearest of those. False when no block holding text lies
// around the point (outside the page, a page of pictures alone).
bool BlockAt(const litehtml::element::ptr& root, int x, int y, PageBox* box);

// The text that lies highest among what the page rectangle `seen` shows
// (the reader's place), with its top then; a picture when no text is shown.
struct PlaceMark {
  litehtml::element::ptr element;  // null: nothing shown to keep
  int top = 0;
};
PlaceMark MarkPlace(const litehtml::element::ptr& root, const PageBox& seen);
// How far down the marked element's top moved since it was marked (0 for
// no mark, or one no longer in the tree).
int MarkMoved(const litehtml::element::ptr& root, const PlaceMark& mark);

}  // namespace page
