#pragma once
// A picture that is not there (failed, of a format nobody reads, or not
// yet come) keeps the room browsers keep for a picture that failed and
// shows its alt text, wrapped between words: when the page gives it no
// size, in a box in the line as wide as its longest line (within the
// line's width), the first line after the room for the sign browsers
// draw; inside its box when it does (a width alone: as high as its
// lines). Without alt text it keeps the sign's room; with an empty one,
// none. The page
// engine's thread; the element belongs to the document that asked for it.
#include <litehtml/litehtml.h>

#include <memory>

namespace page {

litehtml::element::ptr PictureElement(const std::shared_ptr<litehtml::document>& document);

}  // namespace page
