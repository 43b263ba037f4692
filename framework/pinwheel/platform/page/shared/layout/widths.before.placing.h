#pragma once
// Boxes that hold their floats set beside floats by the width they have
// now, not by the width an earlier layout left them. Before it lays out a
// box that holds its own floats, litehtml asks whether the box fits beside
// the floats on its line by the box's width: a block proper has its width
// set from its style first (none where it has none), but a caption or a
// list item standing in a block's flow has the width of its last layout.
// Within one layout of the page such a box is laid out at several widths
// (the measures of the boxes around it that shrink to their content), and
// which came last decided whether it stood beside a float or below it:
// laid out with its measures kept and measured afresh, a caption beside a
// float in a cell stood beside it one way and below it the other. Here
// such a box's width is set before it is placed as litehtml sets a
// block's. The page engine's thread; the elements belong to the document
// that asked for them.
#include <litehtml/litehtml.h>

#include <utility>

namespace page {

// Before `el` is placed in a block's flow `max_width` wide: its width, if
// litehtml would read what an earlier layout left there.
void SetWidthBeforePlacing(litehtml::element& el, int max_width);

template <class Element>
class FreshWidths : public Element {
 public:
  template <class... Args>
  explicit FreshWidths(Args&&... args) : Element(std::forward<Args>(args)...) {}

  int place_element(const litehtml::element::ptr& el, int max_width) override {
    SetWidthBeforePlacing(*el, max_width);
    return Element::place_element(el, max_width);
  }
};

}  // namespace page
