#pragma once
// Lines broken by the white-space of the text in them, as browsers break
// them. litehtml decides whether a word fits on the line by the white-space
// of the block the line lies in, whatever the words' own: code set to
// wrap (`pre-wrap`) inside a preformatted block ran off the page in one
// line, as every page of one generator's default template sets it. Here a
// block places each word, box and space by the white-space that holds
// where the line may break before it: a space's own, or for what follows a
// space that space's (a break lies at the space), or else that of the
// element it stands in. The page engine's thread; the elements belong to
// the document that asked for them.
#include <litehtml/litehtml.h>

#include <utility>

namespace page {

template <class Element>
class OwnWhiteSpace : public Element {
 public:
  template <class... Args>
  explicit OwnWhiteSpace(Args&&... args) : Element(std::forward<Args>(args)...) {}

  int render(int x, int y, int max_width, bool second_pass = false) override {
    m_after_space = false;
    return Element::render(x, y, max_width, second_pass);
  }

  int place_element(const litehtml::element::ptr& el, int max_width) override {
    // An inline element's words come back here one by one.
    if (el->get_display() == litehtml::display_inline) return Element::place_element(el, max_width);
    const litehtml::white_space own = this->m_white_space;
    if (el->is_space()) {
      this->m_white_space = el->get_white_space();
      m_space = this->m_white_space;
    } else if (m_after_space) {
      this->m_white_space = m_space;
    } else if (const litehtml::element::ptr parent = el->parent()) {
      this->m_white_space = parent->get_white_space();
    }
    const int width = Element::place_element(el, max_width);
    this->m_white_space = own;
    m_after_space = el->is_space();
    return width;
  }

 private:
  bool m_after_space = false;
  litehtml::white_space m_space = litehtml::white_space_normal;
};

}  // namespace page
