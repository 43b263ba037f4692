#pragma once
// Where an element stands among its parent's children, found in constant
// time on average: litehtml keeps no sibling links, and an element that
// looked itself up by walking its parent's children (a line break, a rule)
// made a page of thousands of them cost the square of their count. The
// page engine's thread; nothing is handed out.
#include <litehtml/litehtml.h>

namespace page {

// The index of `child` among `parent`'s children, or -1 when it is not one
// of them.
int ChildIndex(const litehtml::element& parent, const litehtml::element& child);

}  // namespace page
