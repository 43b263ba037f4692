#pragma once
// What a border does to a block's box, as browsers lay it out: a border
// whose style is none or hidden takes no width (litehtml counts the width
// it read, as `border-bottom: 2px solid; border-bottom-style: none` or a
// width given with no style leaves it), and a border between two siblings
// does not keep their margins apart: the larger of the upper one's bottom
// margin and the lower one's top margin lies between them. litehtml folds
// a block's bottom margin into the next one's top only when the block has
// no border or padding below (only a parent and its child are kept apart
// by one), so the lower block's top margin here keeps only what passes the
// upper one's. The page engine's thread; the elements belong to the
// document that asked for them.
#include <litehtml/litehtml.h>

#include <memory>

#include "framework/pinwheel/platform/page/shared/page.clamped.h"

namespace page {

// Gives each side of `borders` that is not drawn no width, in its style
// and in `widths`, the widths in pixels litehtml read from it.
void DropUndrawnBorders(litehtml::css_borders* borders, litehtml::margins* widths);

// The bottom margin litehtml leaves apart from `el`'s top margin: that of
// the block before it in its parent's flow when that block has a border or
// padding below; 0 when there is none, when either is not a block in the
// flow, or when the margin is not positive.
int PreviousSiblingKeptMargin(const litehtml::element& el);

// `top`, `el`'s top margin, less the margin the block before it keeps
// apart (see above), never below 0.
int TopMarginBesidePrevious(const litehtml::element& el, int top);

// One of litehtml's elements (Element is html_tag or one made from it)
// laid out as above.
template <class Element>
class Bordered : public Element {
 public:
  explicit Bordered(const std::shared_ptr<litehtml::document>& document) : Element(document) {}
  void parse_styles(bool is_reparse) override {
    Element::parse_styles(is_reparse);
    DropUndrawnBorders(&this->m_css_borders, &this->m_borders);
  }
  void calc_outlines(int parent_width) override {
    Element::calc_outlines(parent_width);
    TakeInMargins(parent_width);
    m_top = TopMarginBesidePrevious(*this, this->m_margins.top);
    m_kept_apart = this->m_margins.top > m_top;
    this->m_margins.top = m_top;
  }
  // litehtml takes a first child's top margin into its block's once the
  // children are laid out, and places the block by it: a margin kept
  // apart above is taken back out.
  int render(int x, int y, int max_width, bool second_pass = false) override {
    const int width = Element::render(x, y, max_width, second_pass);
    if (m_kept_apart && this->m_margins.top > m_top) {
      const int back = this->m_margins.top - m_top;
      this->m_margins.top = m_top;
      this->m_pos.y = ClampedInt(double(this->m_pos.y) - back);
      this->update_floats(-back, this->shared_from_this());
    }
    return width;
  }

 protected:
  // Changes to the block's top margin made before the block before it is
  // looked at.
  virtual void TakeInMargins(int /*parent_width*/) {}

 private:
  int m_top = 0;              // the top margin beside the block before
  bool m_kept_apart = false;  // less than the block's own
};

}  // namespace page
