#pragma once
// A preformatted line's end placed afresh at each layout. litehtml skips
// the newline that ends a line of `pre` text as it places the line's words,
// leaving the newline where it was, then moves it with the line's words as
// the line is aligned: each layout of a centred block moved it further (a
// newline in a float within <center> ran 454 px past its 83-px block, and
// further the more often the float was laid out). Here it starts each
// placing at the line's left. The page engine's thread; the elements
// belong to the document that asked for them.
#include <litehtml/litehtml.h>

#include <utility>

#include "framework/pinwheel/platform/page/shared/layout/litehtml.members.h"

namespace page {

template <class Element>
class LineEndsPlacedAfresh : public Element {
 public:
  template <class... Args>
  explicit LineEndsPlacedAfresh(Args&&... args) : Element(std::forward<Args>(args)...) {}

  int place_element(const litehtml::element::ptr& el, int max_width) override {
    const char* tag = el->get_tagName();
    if (el->is_break() && (!tag || !*tag)) el.get()->*LitehtmlMembers::kPosition = litehtml::position();
    return Element::place_element(el, max_width);
  }
};

}  // namespace page
