#pragma once
// A line break (<br>) as browsers break lines: it ends the line it stands
// in, so one after words starts the next line, one after another leaves an
// empty line, and one that opens a line (at a block's or cell's start, or
// after a block) leaves an empty line of its own before what follows. The
// style sheet makes a break an inline-block of no width, which litehtml
// sets at the start of a new line: right for every break but one that
// opens a line, which is made a block as high as a line here. The page
// engine's thread; the element belongs to the document that asked for it.
#include <litehtml/litehtml.h>

#include <memory>

namespace page {

litehtml::element::ptr LineBreakElement(const std::shared_ptr<litehtml::document>& document);

// Whether an element in a line puts anything on the page: a word, a
// picture, a box, or an inline element holding one (whitespace, comments,
// hidden elements and an empty <a name></a> do not).
bool ShowsInLine(const litehtml::element& el);

}  // namespace page
