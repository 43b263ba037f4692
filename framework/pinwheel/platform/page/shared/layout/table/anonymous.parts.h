#pragma once
// The boxes the engine makes itself made again as the page's own. Table
// parts without their table (a block styled display:table-cell, a row, a
// row group, and what a table or row holds that is no part of one) are
// wrapped by the engine in a table, row group, row or cell of its own
// making, made as its plain element, not through the container: their
// layouts were not remembered (remembered.layout.h), so each level of
// such parts nested multiplied the work (16 levels of lone cells took the
// worker's whole 10 s). Each is replaced by the page's own element of the
// same style, holding the same children, and the tables' grids are built
// again over them. The page engine's thread, once a document is styled and
// before it is laid out; the tree stays the document's.
#include <litehtml/litehtml.h>

namespace page {

// Replaces every box of the engine's own making in the tree under `root`.
void AdoptAnonymousBoxes(const litehtml::element::ptr& root);

}  // namespace page
