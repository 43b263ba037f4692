#pragma once
// The presentational attributes of older pages (a body's colours and
// margins, a table's alignment, padding, borders and heights, <font>'s
// size, face and colour, a rule's size, width and shading) as the rendering
// section of the HTML standard maps them to style. Such a mapping ranks
// above the user-agent style sheet and below every style the page gives
// itself, which is where litehtml's elements put the attributes they map
// themselves as they read their attributes; the elements made here take
// the ones litehtml leaves out, or reads too literally, at that same rank
// (a style attribute written into the tree would override the page's own
// style sheets). The page engine's thread; the elements belong to the
// document that asked for them.
#include <litehtml/litehtml.h>

#include <memory>
#include <string>

namespace page {

// The element litehtml makes for `tag` (body, table, tr, td, th, a, font,
// hr), made to also map the attributes listed above (a line break, the
// blocks with margins of the style sheet's and the blocks that hold other
// blocks are made as lines.at.br.h, margins.quirks.and.empty.blocks.h and
// margins.through.levels.h say), their borders as
// margins.and.undrawn.borders.h says; nullptr for any other tag, which the
// container makes as element.corrections.h says.
litehtml::element::ptr PresentedElement(const char* tag, const std::shared_ptr<litehtml::document>& document);

// Attribute values as HTML reads them, each "" when the value reads as none:
// a colour ("#rrggbb", from names, "#abc" and the legacy forms older pages
// wrote, like "8b7765" without its '#'), a length ("120px" or "50%", the
// digits that lead the value; "" for zero when `zero_is_none`), and a
// non-negative integer (leading digits after spaces, kept at most `most`).
std::string ColorValue(const std::string& value);
std::string LengthValue(const std::string& value, bool zero_is_none);
bool IntegerValue(const std::string& value, long most, long* out);
// A <font size> as HTML reads it: 1 to 7, a signed value counted from 3
// and kept within them; 0 for a value without digits.
int FontSize(const std::string& value);

}  // namespace page
