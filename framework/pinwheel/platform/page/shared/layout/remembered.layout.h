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
// costs a box one layout of its own content.
// Nested in boxes that shrink to their content, with words beside each,
// a box is offered each of its ancestors' widths: as many layouts as it
// has ancestors, the square of the depth in all. A box that shrinks alike
// (shrink.to.fit.independent.of.offer.h) answers a new offer from a layout at
// another one that took no turn the offer decided (a line that did not hold
// what came next, a float moved down, a table narrowed), when it shrank there
// and would shrink here, and the new offer is wider or narrower by less than
// the room every box within it had to shrink: each decision that layout made
// comes out the same at the new offer. A cell measured at its narrowest,
// whatever its table is offered, decides nothing for the boxes around it. A
// table's cell is not remembered (its table moves its content after laying it
// out: table/cell.measurements.h measures it instead).
// The page engine's thread (the layout counted is the thread's); the
// elements belong to the document that asked for them.
#include <litehtml/litehtml.h>

#include <array>
#include <cstdint>
#include <utility>

#include "framework/pinwheel/platform/page/shared/layout/shrink.to.fit.independent.of.offer.h"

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

// What the width a box is offered decides in its layout. A turn: a line
// that did not hold what came next, a float moved down to where it fits,
// a table narrower than its columns' widest. Room: how much wider than it
// needed a box that shrinks to its content within was offered (a box
// offered less than it needs does not shrink). A layout that took no turn
// lays out alike at any wider offer its content fits within, and at a
// narrower one by less than its room (shrink.to.fit.independent.of.offer.h).
void Turned();
// A box within shrank with `room` to spare.
void Room(int64_t room);
constexpr int64_t kAnyRoom = int64_t{1} << 40;

// What the layouts within its scope decided, handed on to the scope
// around it when it ends.
class Course {
 public:
  Course();
  ~Course();
  Course(const Course&) = delete;
  Course& operator=(const Course&) = delete;

  // What the layouts within decided so far (none once forgotten).
  bool Turned() const;
  int64_t Room() const;
  // Nothing within was the offer's doing (a cell laid out at its
  // narrowest): nothing is handed on.
  void Forget() { m_forget = true; }

 private:
  uint64_t m_turns;
  int64_t m_room;
  bool m_forget = false;
};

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
  bool turned = false;                         // whether the offer took a turn in the layout
  int64_t room = remembered_layout::kAnyRoom;  // the least room a box within had
  // The box's edges on both sides: what an offer must hold besides what
  // the box returned for its content to lay out the way it did.
  int64_t Sides() const {
    return int64_t{margins.left} + margins.right + padding.left + padding.right + borders.left + borders.right;
  }
  // What an offer must be wider than for the box to shrink to the content
  // it laid out.
  int64_t Needs() const { return returned + Sides(); }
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
      m_answered = laid->offer;
      if (m_answered != m_held) remembered_layout::Unsettled();
      // What that layout decided, at this offer.
      if (laid->turned) remembered_layout::Turned();
      if (laid->room < remembered_layout::kAnyRoom)
        remembered_layout::Room(laid->room - (int64_t{laid->offer.max_width} - offer.max_width));
      returned = laid->returned;
      Shrank(offer, *laid);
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

  // A line that cannot hold what comes next, but for a break: a turn.
  int place_element(const litehtml::element::ptr& el, int max_width) override {
    const size_t boxes = this->m_boxes.size();
    const bool open_line =
        boxes && this->m_boxes.back()->get_type() == litehtml::box_line && !EndsWithBreak(*this->m_boxes.back());
    const int returned = Element::place_element(el, max_width);
    if (open_line && this->m_boxes.size() > boxes && el->is_inline_box() && !el->is_break())
      remembered_layout::Turned();
    return returned;
  }

  // A float or a box moved down to where it fits beside the floats: a
  // turn.
  int find_next_line_top(int top, int width, int def_right) override {
    const int next = Element::find_next_line_top(top, width, def_right);
    if (next != top) remembered_layout::Turned();
    return next;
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
  static bool EndsWithBreak(litehtml::box& line) {
    litehtml::elements_vector items;
    line.get_elements(items);
    return !items.empty() && items.back()->is_break();
  }
  // A table measures each cell at its narrowest, whatever it is offered (a
  // cell given so little by a table narrowed to its offer leaves a turn in
  // the table's own layout).
  bool Narrowest(const remembered_layout::Offer& offer) const {
    return this->get_display() == litehtml::display_table_cell && offer.max_width == 1;
  }
  // Whether a table gave a column less than its widest: narrowed to its
  // offer.
  bool Narrowed() {
    if (!this->m_grid) return false;
    litehtml::table_grid& grid = *this->m_grid;
    for (int col = 0; col < grid.cols_count(); ++col)
      if (grid.column(col).width < grid.column(col).max_width) return true;
    return false;
  }
  // What the layout under way kept of the offer, or null: a layout at the
  // same offer, or one that took no turn, shrank within both offers and
  // holds nothing the offer sizes or places itself
  // (shrink.to.fit.independent.of.offer.h).
  const remembered_layout::Laid* Kept(const remembered_layout::Offer& offer) {
    if (m_layout != remembered_layout::CurrentLayout()) return nullptr;
    for (remembered_layout::Laid& laid : m_kept) {
      if (laid.used && laid.offer == offer) {
        laid.used = remembered_layout::Tick();
        return &laid;
      }
    }
    if (offer.second_pass || !ShrinksAlike(*this)) return nullptr;
    for (remembered_layout::Laid& laid : m_kept) {
      if (!laid.used || laid.offer.second_pass || laid.turned) continue;
      const int64_t needs = laid.Needs();
      const bool narrower_by_less_than_room = int64_t{laid.offer.max_width} - offer.max_width < laid.room;
      if (needs < offer.max_width && needs < laid.offer.max_width && narrower_by_less_than_room) {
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
    int returned = 0;
    const remembered_layout::Laid* laid = nullptr;
    {
      remembered_layout::Course course;
      // What it holds is laid out at a width that is not the offer's.
      if (Narrowest(offer)) course.Forget();
      m_laying_out = true;
      returned = Element::render(x, y, offer.max_width, offer.second_pass);
      m_laying_out = false;
      if (IsTable() && Narrowed()) remembered_layout::Turned();
      m_held = m_answered = offer;
      laid = &Keep(x, y, offer, returned, course);
    }
    Shrank(offer, *laid);
    return returned;
  }
  // A box that shrinks to its content tells the layouts around it how
  // much room it had.
  void Shrank(const remembered_layout::Offer& offer, const remembered_layout::Laid& laid) {
    if (!offer.second_pass && ShrinksToContent(*this)) remembered_layout::Room(offer.max_width - laid.Needs());
  }
  // In place of the least recently used offer.
  const remembered_layout::Laid& Keep(int x, int y, const remembered_layout::Offer& offer, int returned,
                                      const remembered_layout::Course& course) {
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
                                    this->m_borders,
                                    course.Turned(),
                                    course.Room()};
    return *slot;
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
