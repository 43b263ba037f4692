#pragma once
// Boxes laid out once per width within a layout. The engine lays a box
// that shrinks to its content (a float, an inline-block, a table with no
// set width) out at the width it is offered, then again at the width its
// content took, and a table's cells at their narrowest, their widest and
// their width: a box nested in such a one was laid out afresh each time,
// so each level of nesting doubled the work or more (23 nested floats, 14
// nested CSS tables: the worker's whole 10 s).
// A box whose content lays out the same whatever lies around it (one that
// keeps its floats to itself, or a table without a caption), asked within
// the same layout to lay itself out again at an offer that lays it out as
// its last layout did, is left as it is and only moved to where it is
// asked to stand: what its last layout left is what that layout would
// leave again. Such offers are the same width, and for a box that shrinks
// to its content and holds no length given as a share of a width, any
// width it shrank within: from what its content took to what it was
// offered (lines break alike across those), or for a table any width too
// narrow for even its narrowest layout. Only the last layout is
// remembered, so a box asked for another width in between is laid out
// afresh. A table's cell is not remembered (its table moves its content
// after laying it out: page.table.cache.h measures it instead).
// The page engine's thread (the layout counted is the thread's); the
// elements belong to the document that asked for them.
#include <litehtml/litehtml.h>

#include <cstdint>
#include <string>
#include <utility>

namespace page {

// How many times boxes that remember their layout were laid out afresh on
// this thread, for tests that count the work.
int64_t BoxLayouts();

namespace remembered_layout {

// Around a box's layout: the outermost one starts a new layout, in which
// what each box remembers holds.
void Enter();
void Leave();
uint64_t CurrentLayout();
void CountLayout();
// How many times a box is laid out afresh within one layout before offers
// other than its last one's are taken as laying it out alike. The engine's
// own layout does not always keep to that (a float beside text may wrap
// otherwise at a narrower offer), so it is taken only where the layout has
// turned exponential: a page's usual boxes are laid out a few times each,
// and laid out exactly as the engine would.
constexpr int kAfreshBeforeAlike = 16;
// Whether boxes answer from what they remember (on unless a test compares
// the layout without).
bool Enabled();
void SetEnabled(bool enabled);

// What a box's last layout left on the box itself: its place from where it
// was asked to stand, its size and its edges; and the offers that lay it
// out alike.
struct Kept {
  uint64_t layout = 0;  // 0: nothing kept
  int max_width = 0;
  bool second_pass = false;
  int returned = 0;
  int alike_from = 1, alike_to = 0;  // none when from > to
  int dx = 0, dy = 0, width = 0, height = 0;
  litehtml::margins margins, padding, borders;
};

// A box that remembers its layout, as its neighbours ask about it.
class Remembering {
 public:
  virtual bool HoldsNoPercentages() const = 0;

 protected:
  ~Remembering() = default;
};

// Whether `el` and all it holds give no length as a share of a width (a
// width, margin, padding or indent in %), which would lay it out otherwise
// at each offer. A child that remembers its layout answers from what it
// found before.
bool HoldsNoPercentages(const litehtml::element& el);

// The offers that lay a table out as an offer of `offered` did, where it
// took `took` (without its edges, `edges` wide): from its width up when it
// shrank to its content, anything narrower than it when even its narrowest
// layout overflowed; {1, 0} (none) when it filled the offer exactly.
std::pair<int, int> TableAlike(int offered, int took, int edges);

}  // namespace remembered_layout

template <class Element>
class RememberedLayout : public Element, public remembered_layout::Remembering {
 public:
  template <class... Args>
  explicit RememberedLayout(Args&&... args) : Element(std::forward<Args>(args)...) {}

  int render(int x, int y, int max_width, bool second_pass = false) override {
    // The engine's second pass over a box it is laying out is part of
    // that layout: the width it shrank to.
    if (m_laying_out) {
      if (second_pass) m_shrunk_to = max_width;
      return Element::render(x, y, max_width, second_pass);
    }
    remembered_layout::Enter();
    int returned = 0;
    if (Alike(max_width, second_pass)) {
      Restore(x, y);
      returned = m_kept.returned;
    } else {
      remembered_layout::CountLayout();
      if (m_afresh_layout != remembered_layout::CurrentLayout()) {
        m_afresh_layout = remembered_layout::CurrentLayout();
        m_afresh = 0;
      }
      ++m_afresh;
      m_laying_out = true;
      m_shrunk_to = -1;
      returned = Element::render(x, y, max_width, second_pass);
      m_laying_out = false;
      Keep(x, y, max_width, second_pass, returned);
    }
    remembered_layout::Leave();
    return returned;
  }

  bool HoldsNoPercentages() const override {
    if (m_no_percentages == 0) m_no_percentages = remembered_layout::HoldsNoPercentages(*this) ? 1 : -1;
    return m_no_percentages > 0;
  }

 private:
  bool IsTable() const {
    const litehtml::style_display display = this->get_display();
    return display == litehtml::display_table || display == litehtml::display_inline_table;
  }
  // Whether nothing around the box changes how its content lays out: it
  // holds its own floats (and is no table cell), or it is a table with no
  // caption (its cells hold theirs; a caption's lines would go round the
  // floats outside).
  bool Rememberable() const {
    if (!remembered_layout::Enabled() || !this->have_parent()) return false;
    if (IsTable()) return this->m_grid && this->m_grid->captions().empty();
    return this->get_display() != litehtml::display_table_cell && this->is_floats_holder();
  }
  bool Alike(int max_width, bool second_pass) const {
    if (m_kept.layout != remembered_layout::CurrentLayout() || !Rememberable()) return false;
    if (max_width == m_kept.max_width && second_pass == m_kept.second_pass) return true;
    return !second_pass && !m_kept.second_pass && max_width >= m_kept.alike_from && max_width <= m_kept.alike_to;
  }
  // The offers besides its own that lay the box out as the one just made.
  std::pair<int, int> AlikeOffers(int max_width, int returned) const {
    constexpr std::pair<int, int> kNone{1, 0};
    if (m_afresh < remembered_layout::kAfreshBeforeAlike || !HoldsNoPercentages()) return kNone;
    if (m_shrunk_to >= 0 && m_shrunk_to <= max_width) return {m_shrunk_to, max_width};
    if (!IsTable() || !this->m_css_width.is_predefined()) return kNone;
    // Centred by auto margins, it stands elsewhere at each offer.
    for (const char* side : {"margin-left", "margin-right"}) {
      const char* margin = this->get_style_property(side, false, nullptr);
      if (margin && std::string(margin) == "auto") return kNone;
    }
    return remembered_layout::TableAlike(max_width, returned,
                                         this->content_margins_left() + this->content_margins_right());
  }
  void Keep(int x, int y, int max_width, bool second_pass, int returned) {
    const std::pair<int, int> alike = AlikeOffers(max_width, returned);
    m_kept = remembered_layout::Kept{remembered_layout::CurrentLayout(),
                                     max_width,
                                     second_pass,
                                     returned,
                                     alike.first,
                                     alike.second,
                                     this->m_pos.x - x,
                                     this->m_pos.y - y,
                                     this->m_pos.width,
                                     this->m_pos.height,
                                     this->m_margins,
                                     this->m_padding,
                                     this->m_borders};
  }
  void Restore(int x, int y) {
    this->m_pos.x = x + m_kept.dx;
    this->m_pos.y = y + m_kept.dy;
    this->m_pos.width = m_kept.width;
    this->m_pos.height = m_kept.height;
    this->m_margins = m_kept.margins;
    this->m_padding = m_kept.padding;
    this->m_borders = m_kept.borders;
  }

  remembered_layout::Kept m_kept;
  bool m_laying_out = false;
  // How many times the box was laid out afresh in the layout under way.
  uint64_t m_afresh_layout = 0;
  int m_afresh = 0;
  // The width the engine laid the box out at again, shrunk to its content,
  // within the layout under way; -1: none.
  int m_shrunk_to = -1;
  // Whether the box and all it holds give no length as a share of a width
  // (styles do not change once the page is made): 0 not known yet, 1 none,
  // -1 some.
  mutable int m_no_percentages = 0;
};

}  // namespace page
