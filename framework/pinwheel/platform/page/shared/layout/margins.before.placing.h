#pragma once
// Blocks placed by their margins as they are, not as an earlier layout
// left them. Before it lays a block out, litehtml folds the block's top
// margin into the gap above it, reading the margin it has: a block proper
// has its edges worked out first, but a table, a list item or a table part
// standing in a block's flow has whatever its last layout left (none, the
// first time). So a page's first layout was not its next (two list items
// of a paragraph each stood 32 px apart, 16 once the page was laid out
// again, as browsers fold them), a box laid out twice at one width did not
// end as one laid out once (a caption's margin folded into its
// inline-block only the second time), and a box answered from its earlier
// layout (remembered.layout.h) did not end as one laid out afresh.
// Here such a block's edges are worked out before it is placed, of the
// width of the block it stands in (its layout works them out again of its
// line's). The page engine's thread; the elements belong to the document
// that asked for them.
#include <litehtml/litehtml.h>

#include <utility>

namespace page {

// Whether litehtml reads the margins of `el` before working them out when
// it places it in a block's flow.
bool PlacedByStaleMargins(const litehtml::element& el);

template <class Element>
class FreshMargins : public Element {
 public:
  template <class... Args>
  explicit FreshMargins(Args&&... args) : Element(std::forward<Args>(args)...) {}

  int place_element(const litehtml::element::ptr& el, int max_width) override {
    if (PlacedByStaleMargins(*el)) el->calc_outlines(max_width);
    return Element::place_element(el, max_width);
  }
};

}  // namespace page
