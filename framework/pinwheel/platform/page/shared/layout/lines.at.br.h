#pragma once
// A line break (<br>) as browsers break lines: it ends the line it stands
// in, so one after words starts the next line, one after another leaves an
// empty line, and one that opens a line (at a block's or cell's start, or
// after a block) leaves an empty line of its own before what follows; one
// that ends words right before a block or a block's end (every groff
// manual page's contents list) leaves none. The style sheet makes a break
// an inline-block of no width, which litehtml sets at the start of a new
// line: right for every break but one that opens a line, which is made a
// block as high as a line here, and one that ends a line before a block,
// which is not set at all. The page engine's thread; the element belongs
// to the document that asked for it.
#include <litehtml/litehtml.h>

#include <memory>

namespace page {

litehtml::element::ptr LineBreakElement(const std::shared_ptr<litehtml::document>& document);

// Sets each break under `root` as above once the whole tree has its styles:
// an element's styles are read before those of the elements after it, so
// a break cannot see then what follows it.
void SettleLineBreaks(const litehtml::element::ptr& root);

// Whether an element in a line puts anything on the page: a word, a
// picture, a box, or an inline element holding one (whitespace, comments,
// hidden elements and an empty <a name></a> do not).
bool ShowsInLine(const litehtml::element& el);

}  // namespace page
