#pragma once
// Floats held by a box that clears them at each of its layouts. litehtml
// lets an element whose overflow is not visible hold the floats within
// it, an inline element or a table too, though it lays neither out as a
// block: only a block's layout clears the floats it holds. So nothing
// cleared them at the next layout, and each layout set its floats beside
// the last ones (a float in a block in an `overflow:hidden` span stood
// its width further right each layout, a page grew each time, and a
// float in the caption of an `overflow:hidden` table moved left). As
// browsers do, an inline element, a table and its rows hold no floats
// (their floats go to the block around them, or the cell or caption they
// stand in), and a caption holds its own. The page engine's thread; the
// elements belong to the document that asked for them.
#include <litehtml/litehtml.h>

#include <utility>

namespace page {

// Whether `el` holds the floats within it, where litehtml would say
// `held`.
bool HoldsFloats(const litehtml::element& el, bool held);

template <class Element>
class FloatsHeldWhereCleared : public Element {
 public:
  template <class... Args>
  explicit FloatsHeldWhereCleared(Args&&... args) : Element(std::forward<Args>(args)...) {}

  bool is_floats_holder() const override { return HoldsFloats(*this, Element::is_floats_holder()); }
};

}  // namespace page
