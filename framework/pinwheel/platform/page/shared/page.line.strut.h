#pragma once
// Lines of inline content as browsers set them under the line height
// quirk (quirks and limited quirks mode: a Transitional doctype): a line
// takes the height and baseline of its block's own font and line height
// (its strut) only when it holds the block's own text, a word or a space
// between words directly in the block, or a line break; a line of code or
// of a smaller face alone is as high as that text's own lines (a cell
// holding only <code> is 19 px high where litehtml made it 23). litehtml
// gives every line its block's strut; here the block sets each line's
// strut once what stands in it is placed. The page engine's thread; the
// elements belong to the document that asked for them.
#include <litehtml/litehtml.h>

#include <utility>

namespace page {

// Gives the last line box of `block` its block's strut when the line
// holds the block's own text or a break (or is a list item's first line,
// which its marker stands in), and none otherwise; lines of a page
// without the quirk keep theirs.
void SetLineStrut(litehtml::html_tag& block, litehtml::box& line, bool first_line);

template <class Element>
class QuirkyStrut : public Element {
 public:
  template <class... Args>
  explicit QuirkyStrut(Args&&... args) : Element(std::forward<Args>(args)...) {}

  // A line is finished when the next one opens or the block ends, after
  // the last placing that put anything in it.
  int place_element(const litehtml::element::ptr& el, int max_width) override {
    const int returned = Element::place_element(el, max_width);
    if (!this->m_boxes.empty() && this->m_boxes.back()->get_type() == litehtml::box_line)
      SetLineStrut(*this, *this->m_boxes.back(), this->m_boxes.size() == 1);
    return returned;
  }
};

}  // namespace page
