#pragma once
// Lines of inline content as browsers set them under the line height
// quirk (quirks and limited quirks mode: a Transitional doctype): a line
// takes the height and baseline of its block's own font and line height
// (its strut) only when it holds the block's own text, a word or a space
// between words directly in the block; a line of code or of a smaller
// face alone is as high as that text's own lines (a cell holding only
// <code> is 17 px high where litehtml made it 20). litehtml gives every
// line its block's strut; here the block sets each line's strut once what
// stands in it is placed. The page engine's thread; the elements belong
// to the document that asked for them.
#include <litehtml/litehtml.h>

#include <cstddef>
#include <utility>

namespace page {

// What the items of a line read so far hold, read on as the line grows.
class LineText {
 public:
  // Reads the items of `line` (the last line box of `block`) not read yet:
  // all of them when the line is another than the one read before.
  void Read(const litehtml::html_tag& block, litehtml::box& line);
  // Whether the line holds the block's own text: a word, or a space that
  // words or boxes follow (spaces at the line's ends are dropped), or is a
  // line a break leaves empty.
  bool OwnText() const { return m_own || (m_broken && !m_shown); }

 private:
  const litehtml::box* m_line = nullptr;
  size_t m_read = 0;
  bool m_own = false, m_space = false, m_broken = false, m_shown = false;
};

// Gives the line `text` read its block's strut (`line_height` and the
// block's font) when it holds the block's own text (or is a list item's
// first line, which its marker stands in), and none otherwise; lines of a
// page without the quirk keep theirs. Whether it gave the strut.
bool SetLineStrut(litehtml::html_tag& block, litehtml::box& line, const LineText& text, bool first_line,
                  int line_height);

// Whether the page of `block` is laid out with the line height quirk.
bool UnderLineHeightQuirk(const litehtml::html_tag& block);

template <class Element>
class QuirkyStrut : public Element {
 public:
  template <class... Args>
  explicit QuirkyStrut(Args&&... args) : Element(std::forward<Args>(args)...) {}

  int render(int x, int y, int max_width, bool second_pass = false) override {
    m_text = LineText();
    const int returned = Element::render(x, y, max_width, second_pass);
    m_no_strut = false;
    return returned;
  }

  // A line is finished when the next one opens or the block ends, after
  // the last placing that put anything in it.
  int place_element(const litehtml::element::ptr& el, int max_width) override {
    const int returned = Element::place_element(el, max_width);
    m_no_strut = false;
    // The page's mode is its document's for good: asked once.
    if (m_quirk == Quirk::kUnknown) m_quirk = UnderLineHeightQuirk(*this) ? Quirk::kYes : Quirk::kNo;
    if (m_quirk == Quirk::kNo || this->m_boxes.empty() || this->m_boxes.back()->get_type() != litehtml::box_line)
      return returned;
    litehtml::box& line = *this->m_boxes.back();
    m_text.Read(*this, line);
    m_no_strut = !SetLineStrut(*this, line, m_text, this->m_boxes.size() == 1, Element::line_height());
    return returned;
  }

  // litehtml sets a line as high as the tallest of its text's line heights,
  // the block's own spaces at its ends included: while the line being set
  // holds none of the block's words, those spaces take none.
  int line_height() const override { return m_no_strut ? 0 : Element::line_height(); }

 private:
  enum class Quirk { kUnknown, kYes, kNo };
  Quirk m_quirk = Quirk::kUnknown;
  LineText m_text;
  bool m_no_strut = false;
};

}  // namespace page
