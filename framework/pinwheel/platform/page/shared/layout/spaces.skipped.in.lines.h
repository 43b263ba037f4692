#pragma once
// The spaces litehtml skips as it places a line's words placed afresh at
// each layout: a space that would open a line and the newline that ends a
// line of `pre` text get no place of their own, so they stayed where an
// earlier layout of their block put them, and were moved from there with
// the line's words as the line was aligned. Each layout of a centred float
// moved such a newline further (454 px past its 83-px block), and a space
// that opened the second line of a cell kept its place on the first line
// of the cell's measure at its widest. Here each starts its placing at the
// line's left. The page engine's thread; the elements belong to the
// document that asked for them.
#include <litehtml/litehtml.h>

#include <utility>

#include "framework/pinwheel/platform/page/shared/layout/litehtml.members.h"

namespace page {

template <class Element>
class SkippedSpacesPlacedAfresh : public Element {
 public:
  template <class... Args>
  explicit SkippedSpacesPlacedAfresh(Args&&... args) : Element(std::forward<Args>(args)...) {}

  int place_element(const litehtml::element::ptr& el, int max_width) override {
    const char* tag = el->get_tagName();
    if ((el->is_break() || el->is_white_space()) && (!tag || !*tag))
      el.get()->*LitehtmlMembers::kPosition = litehtml::position();
    return Element::place_element(el, max_width);
  }
};

}  // namespace page
