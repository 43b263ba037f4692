#pragma once
// Boxes laid out once per offer within a layout. The engine lays a box
// that shrinks to its content (a float, an inline-block, a table with no
// set width) out at the width it is offered, then again at the width its
// content took, and a table's cells at their narrowest, their widest and
// their width: a box nested in such a one was laid out afresh each time,
// so each level of nesting doubled the work or more (23 nested floats, 14
// nested CSS tables: the worker's whole 10 s).
// A box whose content lays out the same whatever lies around it (one that
// keeps its floats to itself, or a table without a caption) lays out the
// same at the same offer (width, and whether it is the engine's second
// pass). Within one layout each box keeps what its layouts at the last few
// offers left on the box itself (its place from where it was asked to
// stand, its size, its edges, its baseline) and answers an offer it has
// kept from that, without laying out what it holds. Where that answer is
// not its last layout, what it holds was left by another offer: once the
// outermost layout is done, each box so answered is laid out again at the
// offer it answered last (what it holds answering in turn from what they
// kept), keeping the place its parent gave it, from the outermost box in.
// So every box ends as laying each out afresh leaves it, and each offer
// costs a box one layout of its own content. A table's cell is not
// remembered (its table moves its content after laying it out:
// page.table.cache.h measures it instead).
// The page engine's thread (the layout counted is the thread's); the
// elements belong to the document that asked for them.
#include <litehtml/litehtml.h>

#include <array>
#include <cstdint>
#include <utility>

namespace page {

// How many times boxes that remember their layout were laid out afresh on
// this thread, for tests that count the work.
int64_t BoxLayouts();

namespace remembered_layout {

// Around a box's layout: the outermost one starts a new layout, in which
// what each box keeps holds. Enter says whether it is the outermost.
bool Enter();
void Leave();
uint64_t CurrentLayout();
void CountLayout();
// Whether boxes answer from what they keep (on unless a test compares the
// layout without).
bool Enabled();
void SetEnabled(bool enabled);

// An offer a box is laid out at.
struct Offer {
  int max_width = 0;
  bool second_pass = false;
  bool operator==(const Offer& o) const { return max_width == o.max_width && second_pass == o.second_pass; }
  bool operator!=(const Offer& o) const { return !(*this == o); }
};

// What a box's layout at one offer left on the box itself.
struct Laid {
  Offer offer;
  uint64_t used = 0;  // when it last answered, to keep the most recent ones
  int returned = 0;
  int dx = 0, dy = 0, width = 0, height = 0;
  int baseline = 0;
  litehtml::margins margins, padding, borders;
};

// The offers a box keeps within a layout.
constexpr int kOffersKept = 8;

// A box that keeps its layouts, as the walk after a layout asks it.
class Remembering {
 public:
  // Lays the box out again where what it holds was left by another offer
  // than the one it answered last, keeping its own place.
  virtual void Settle() = 0;

 protected:
  ~Remembering() = default;
};

// Settles `el` and every box it holds, from the outermost in.
void SettleAll(litehtml::element& el);
// A box answered from another offer than what it holds, in the layout
// under way; whether any was (the walk above is wanted).
void Unsettled();
bool AnyUnsettled();

// A tick of the thread's clock of answers, for the most recent ones.
uint64_t Tick();

}  // namespace remembered_layout

template <class Element>
class RememberedLayout : public Element, public remembered_layout::Remembering {
 public:
  template <class... Args>
  explicit RememberedLayout(Args&&... args) : Element(std::forward<Args>(args)...) {}

  int render(int x, int y, int max_width, bool second_pass = false) override {
    // The engine's second pass over a box it is laying out is part of
    // that layout.
    if (m_laying_out) return Element::render(x, y, max_width, second_pass);
    const bool outermost = remembered_layout::Enter();
    const remembered_layout::Offer offer{max_width, second_pass};
    int returned = 0;
    if (const remembered_layout::Laid* laid = Rememberable() ? Kept(offer) : nullptr) {
      Restore(*laid, x, y);
      m_answered = offer;
      if (m_answered != m_held) remembered_layout::Unsettled();
      returned = laid->returned;
    } else {
      returned = LayOut(x, y, offer);
    }
    if (outermost && remembered_layout::AnyUnsettled()) remembered_layout::SettleAll(*this);
    remembered_layout::Leave();
    return returned;
  }

  // An inline box's line reads its baseline from its last line: answered
  // from another offer than what it holds, from what that offer left.
  int get_base_line() override {
    if (m_answered != m_held && m_layout == remembered_layout::CurrentLayout()) {
      for (const remembered_layout::Laid& laid : m_kept)
        if (laid.used && laid.offer == m_answered) return laid.baseline;
    }
    return Element::get_base_line();
  }

  void Settle() override {
    if (m_layout != remembered_layout::CurrentLayout() || m_answered == m_held) return;
    // Laid out anywhere (what it holds stands within it), then put back
    // where its parent put it.
    const litehtml::position pos = this->m_pos;
    const litehtml::margins margins = this->m_margins, padding = this->m_padding, borders = this->m_borders;
    LayOut(pos.x, pos.y, m_answered);
    this->m_pos = pos;
    this->m_margins = margins;
    this->m_padding = padding;
    this->m_borders = borders;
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
  // What the layout under way kept of the offer, or null.
  const remembered_layout::Laid* Kept(const remembered_layout::Offer& offer) {
    if (m_layout != remembered_layout::CurrentLayout()) return nullptr;
    for (remembered_layout::Laid& laid : m_kept) {
      if (laid.used && laid.offer == offer) {
        laid.used = remembered_layout::Tick();
        return &laid;
      }
    }
    return nullptr;
  }
  int LayOut(int x, int y, const remembered_layout::Offer& offer) {
    remembered_layout::CountLayout();
    if (m_layout != remembered_layout::CurrentLayout()) {
      m_layout = remembered_layout::CurrentLayout();
      m_kept = {};
    }
    m_laying_out = true;
    const int returned = Element::render(x, y, offer.max_width, offer.second_pass);
    m_laying_out = false;
    m_held = m_answered = offer;
    Keep(x, y, offer, returned);
    return returned;
  }
  // In place of the least recently used offer.
  void Keep(int x, int y, const remembered_layout::Offer& offer, int returned) {
    remembered_layout::Laid* slot = &m_kept[0];
    for (remembered_layout::Laid& laid : m_kept) {
      if (laid.used && laid.offer == offer) {
        slot = &laid;
        break;
      }
      if (laid.used < slot->used) slot = &laid;
    }
    *slot = remembered_layout::Laid{offer,
                                    remembered_layout::Tick(),
                                    returned,
                                    this->m_pos.x - x,
                                    this->m_pos.y - y,
                                    this->m_pos.width,
                                    this->m_pos.height,
                                    Element::get_base_line(),
                                    this->m_margins,
                                    this->m_padding,
                                    this->m_borders};
  }
  void Restore(const remembered_layout::Laid& laid, int x, int y) {
    this->m_pos.x = x + laid.dx;
    this->m_pos.y = y + laid.dy;
    this->m_pos.width = laid.width;
    this->m_pos.height = laid.height;
    this->m_margins = laid.margins;
    this->m_padding = laid.padding;
    this->m_borders = laid.borders;
  }

  std::array<remembered_layout::Laid, remembered_layout::kOffersKept> m_kept;
  uint64_t m_layout = 0;                // the layout m_kept belongs to
  remembered_layout::Offer m_held;      // the offer what it holds was laid out at
  remembered_layout::Offer m_answered;  // the offer it answered last
  bool m_laying_out = false;
};

}  // namespace page
