#pragma once
// Blocks whose margins collapse through any number of levels, as browsers
// collapse them: a block with no border or padding above takes its first
// child's top margin when that child is a block (a heading inside nested
// divs lies one margin below what precedes it, not one a level). litehtml
// folds a first child's margin into its parent only after laying the
// child out, by when the parent's own place is set, so each level would
// add the margin again; the folded margin is known here before the parent
// is placed. The page engine's thread; the elements belong to the document
// that asked for them.
#include <litehtml/litehtml.h>

#include <memory>

#include "framework/pinwheel/platform/page/shared/layout/margins.and.undrawn.borders.h"
#include "framework/pinwheel/platform/page/shared/page.clamped.h"

namespace page {

// The first (or last) child of `parent` in its flow that puts anything on
// the page: whitespace, comments, hidden and empty inline elements, floats
// and boxes positioned out of the flow are passed over; nullptr for none.
litehtml::element::ptr EdgeInFlow(const litehtml::element& parent, bool first);

// The top margin a block with no border or padding above takes from its
// first child: that child's own, folded likewise; 0 when the first child
// is inline content (it sets a line) or there is none. `content_width` is
// the parent's content width, which percentages are of.
int FirstChildTopMargin(const litehtml::element& parent, int content_width);

// The bottom margin of the last child of `parent` in its flow when it is a
// block or table with a border or padding below, which litehtml leaves inside the
// parent; 0 for any other.
int LastChildKeptMargin(const litehtml::element& parent);

// The least height `el` may have, in pixels (its min-height; a percentage
// of a parent whose height is not set counts as none): 0 for none.
int LeastHeight(const litehtml::element& el, litehtml::css_length min_height);

// A block (Element is litehtml's html_tag or one made from it) whose top
// margin takes in its first child's, and whose bottom margin its last
// child's, as above; its borders as margins.and.undrawn.borders.h says.
template <class Element>
class Collapsing : public Bordered<Element> {
 public:
  explicit Collapsing(const std::shared_ptr<litehtml::document>& document) : Bordered<Element>(document) {}
  // litehtml keeps the bottom margin of a last child with a border or
  // padding below (a rule closing a DocBook title page) inside this block;
  // it folds into this block's own, as it would without them, where the
  // block's height is its content's. A set height stays as it is, the
  // margin inside it; a block its minimum height makes taller than its
  // content is as tall as that minimum, the margin inside it too.
  int render(int x, int y, int max_width, bool second_pass) override {
    const int width = Bordered<Element>::render(x, y, max_width, second_pass);
    if (!this->collapse_bottom_margin()) return width;
    const int kept = LastChildKeptMargin(*this);
    int set_height = 0;
    if (kept <= 0 || kept > this->m_pos.height || this->get_predefined_height(set_height)) return width;
    // litehtml's height took the margin in.
    const int content = this->m_pos.height - kept;
    const int least = LeastHeight(*this, this->m_css_min_height);
    if (content < least) {
      this->m_pos.height = least;
      return width;
    }
    this->m_pos.height = content;
    if (kept > this->m_margins.bottom) this->m_margins.bottom = kept;
    return width;
  }

 protected:
  void TakeInMargins(int parent_width) override {
    OwnMargins();
    // Only where litehtml folds the first child's margin into this one.
    if (!this->collapse_top_margin()) return;
    // Each side within int's range, their sum may not be.
    const double width = double(parent_width) - this->m_margins.left - this->m_margins.right - this->m_padding.left -
                         this->m_padding.right - this->m_borders.left - this->m_borders.right;
    const int folded = FirstChildTopMargin(*this, width > 0 ? ClampedInt(width) : 0);
    if (folded > this->m_margins.top) this->m_margins.top = folded;
  }
  // Changes to the block's own margins, made before its first child's is
  // taken in.
  virtual void OwnMargins() {}
};

// The element for `tag` when it is a block that holds other blocks (div,
// center, list items, sections and the like) laid out as above; nullptr
// for any other tag.
litehtml::element::ptr CollapsingBlock(const char* tag, const std::shared_ptr<litehtml::document>& document);

}  // namespace page
