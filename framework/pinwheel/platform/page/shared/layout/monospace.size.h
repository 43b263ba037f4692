#pragma once
// Monospace text at the size browsers give it. Browsers keep two default
// sizes, 16 px for text and 13 px for the monospace family, and a font size
// that comes from a keyword (medium, small, ...) or is inherited from one,
// never set in an absolute length, is taken from the family's: text whose
// family is exactly `monospace` is 13 px where no size is set, and text that
// turns monospace (or back) under a size given relative to its parent's (1em,
// 90%, larger) is scaled by 13/16 (or 16/13). A family list that names any
// other face first, `monospace, monospace` included, keeps the text's size.
// The page engine's thread; the elements belong to the document that asked
// for them.
#include <litehtml/litehtml.h>

#include <utility>

namespace page {

namespace monospace {

// How an element's font size was reached, as its children inherit it.
struct Sizing {
  int keyword = 3;        // 0..6: xx-small..xx-large; -1: none
  bool absolute = false;  // set in an absolute length somewhere above
  bool mono = false;      // the family is exactly monospace
  double pixels = 16;     // the size a browser gives, before the engine
                          // makes it whole pixels
};

// An element that keeps how its font size was reached.
class Sized {
 public:
  virtual const Sizing& FontSizing() const = 0;

 protected:
  ~Sized() = default;
};

// How `el`'s size is reached given its parent's, and the size it then
// takes where litehtml gave `engine_size` (its parent's size at its
// parent's family, scaled by what the element sets).
std::pair<Sizing, int> SizeOf(const litehtml::element& el, int engine_size);

}  // namespace monospace

template <class Element>
class MonospaceSized : public Element, public monospace::Sized {
 public:
  template <class... Args>
  explicit MonospaceSized(Args&&... args) : Element(std::forward<Args>(args)...) {}

  void init_font() override {
    Element::init_font();
    const auto [sizing, size] = monospace::SizeOf(*this, this->m_font_size);
    m_sizing = sizing;
    if (size == this->m_font_size) return;
    this->m_font_size = size;
    const litehtml::tchar_t* name = this->get_style_property("font-family", true, "inherit");
    const litehtml::tchar_t* weight = this->get_style_property("font-weight", true, "normal");
    const litehtml::tchar_t* style = this->get_style_property("font-style", true, "normal");
    const litehtml::tchar_t* decoration = this->get_style_property("text-decoration", true, "none");
    this->m_font = this->get_document()->get_font(name, size, weight, style, decoration, &this->m_font_metrics);
  }

  const monospace::Sizing& FontSizing() const override { return m_sizing; }

 private:
  monospace::Sizing m_sizing;
};

}  // namespace page
