#pragma once
// Where a table's header and footer rows go, whatever their source order.
// HTML draws a table's first <thead> above every other row and its first
// <tfoot> below them; the page engine places rows in document order only,
// so a footer written before its body (as older pages and generators did)
// would stay above it. The parsed tree is put in that order before the
// engine builds its own. Any thread; the tree is the caller's and is
// changed in place.
#include <gumbo.h>

namespace page {

// Moves each table's first footer group after its last row group and its
// first header group before its first one; every other child keeps its
// place and order. Walks the tree without recursion.
void OrderTableRowGroups(GumboNode* root);

}  // namespace page
