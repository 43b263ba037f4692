#pragma once
// Floats within an inline element held by the block its lines lie in.
// litehtml lets an element whose overflow is not visible hold the floats
// within it, an inline one too; but an inline element is never laid out
// as a box of its own, so nothing clears the floats it held at the next
// layout: each layout added its floats again beside the last ones (a
// float in a block in an `overflow:hidden` span stood its width further
// right each layout, and a page grew each time). As browsers do (overflow
// does not apply to an inline box), such an element holds no floats: they
// go to the block that lays its lines out, which clears them at each of
// its layouts. The page engine's thread; the elements belong to the
// document that asked for them.
#include <litehtml/litehtml.h>

#include <utility>

namespace page {

// Whether litehtml lays `el` out only in its container's lines (never as
// a box of its own, whose layout would clear what it holds).
bool LaidOutInLinesOnly(const litehtml::element& el);

template <class Element>
class InlineHoldsNoFloats : public Element {
 public:
  template <class... Args>
  explicit InlineHoldsNoFloats(Args&&... args) : Element(std::forward<Args>(args)...) {}

  bool is_floats_holder() const override { return !LaidOutInLinesOnly(*this) && Element::is_floats_holder(); }
};

}  // namespace page
