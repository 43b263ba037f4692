#pragma once
// Boxes that shrink to their content, sized from their narrowest and
// widest content, each measured once a layout. The engine lays such a box
// (a float, an inline-block, a table, a box placed out of the flow with no
// set width) out at the width it is offered, then again at the width its
// content took, and a table's cells at their narrowest, their widest and
// their width: a box nested in such boxes was laid out afresh each time,
// so each level of nesting multiplied the work (23 nested floats, 16
// nested tables beside words that wrap: the worker's whole 10 s).
// Here a layout of the page works bottom-up, then top-down:
// - each such box, and each table cell, is measured at most once a layout:
//   its content laid out at 1 pixel (the narrowest it takes) and at the
//   page's width (the widest), with every box within that shrinks to its
//   content standing in at its own measure, not laid out;
// - a box that shrinks to its content is laid out once, at
//   min(max(narrowest, offer), widest), its content's lines at that width
//   and the box as wide (the engine's second layout at the width its lines
//   took is not made), and a table sizes its columns from its cells'
//   measures, then lays each cell out once at its width (a cell the
//   engine keeps as its measuring call left it is laid out after, and the
//   table laid out again from what it found, its cells only moved).
// So each box is laid out a bounded number of times a layout, however deep
// it stands: its two measures, the layouts of the box around it that
// measure that box, and its own. A measure depends only on the box's own
// content (each of these boxes keeps its floats to itself) and the page's
// width, so it is kept for the layout under way. A test may switch the
// keeping off and compare: each box is then measured afresh wherever it is
// asked outside a measure, every box within measured afresh for it, and a
// cell its table asks again at the width it was laid out at is laid out
// again.
// The page engine's thread (what is kept is the thread's, for the layout
// under way); the elements belong to the document that asked for them.
#include <litehtml/litehtml.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace page {

// How many times boxes were laid out on this thread (measures included,
// cells apart), for tests that count the work.
int64_t BoxLayouts();
// How many times table cells were laid out on this thread (measures
// included).
int64_t CellLayouts();

namespace remembered_layout {

// Around a box's layout: the outermost one starts a new layout of the
// page (`el`'s document, offered `offer`), whose width, or the offer
// where wider, the widest measure takes.
void Enter(const litehtml::element& el, int offer);
void Leave();
uint64_t CurrentLayout();
int WidestMeasure();
// What measures kept hold for: the layout under way, or with the keeping
// off, a measure asked outside a measure (Fresh starts one).
uint64_t MeasuresHeld();
void FreshMeasures();
void CountLayout();
void CountCellLayout();
// Whether measures are kept for the layout under way (on unless a test
// compares the layout without).
bool Enabled();
void SetEnabled(bool enabled);

// A number for a table's layout about to start, none 0.
uint64_t NextTableLayout();

// Whether a measure is under way: the boxes within that shrink to their
// content stand in at their measures.
bool Measuring();
class MeasuringScope {
 public:
  MeasuringScope();
  ~MeasuringScope();
  MeasuringScope(const MeasuringScope&) = delete;
  MeasuringScope& operator=(const MeasuringScope&) = delete;
};

// Whether `el` is laid out at the width its content takes when offered
// more: a float, an inline-block, a table, a box placed out of the flow,
// the last two with no set width.
bool ShrinksToContent(const litehtml::element& el);
bool IsTable(const litehtml::element& el);

// How the engine measures a table's cells as it lays the table out.
enum class CellMeasure {
  kNone,
  // Two calls, at 1 pixel and at the table's width, for a column sized by
  // its content: answered from the cell's measures.
  kByContent,
  // One call at the width of a column whose width is set; the engine keeps
  // what it laid out where the column keeps that width: answered from the
  // cell's measures, and where the column kept the width, laid out there
  // by its table after.
  kAtColumnWidth,
  // One call at the width of a table of one column whose width is set,
  // which the column then mostly keeps: laid out, and where the column
  // kept the width, moved there after.
  kAtTableWidth,
};
CellMeasure MeasuredBy(int columns, const litehtml::css_length& table_width, const litehtml::css_length& column_width);

// A width no layout leaves a cell with: the engine lays a cell whose
// measuring calls were answered out at its width after.
constexpr int kNotLaidOut = -(1 << 24);

// What a box's layout at one width left on the box itself.
struct Laid {
  int returned = 0;
  int dx = 0, dy = 0, width = 0, height = 0;
  litehtml::margins margins, padding, borders;
  int Sides() const {
    return margins.left + margins.right + padding.left + padding.right + borders.left + borders.right;
  }
};

// A box's narrowest and widest layouts in one layout of the page.
struct Measures {
  uint64_t layout = 0;  // the layout they belong to (0: none)
  Laid narrowest, widest;
  // The width a box offered `offer` takes: as CSS sizes a box that shrinks
  // to its content, in the units the engine returns.
  int Fit(int offer) const {
    const int hi = std::max(narrowest.returned, widest.returned);
    return std::min(std::max(narrowest.returned, offer), hi);
  }
};

// A table's cell or caption, told by its table, in each of the table's
// layouts (`table_layout`, 0 after), how the calls that measure it do;
// told again where the table lays itself out again with what it found
// (its measuring calls then answered as they were).
class MeasuredCell {
 public:
  virtual void Told(CellMeasure measure, uint64_t table_layout) = 0;
  virtual void Replay() = 0;
  // Where its one measuring call was answered and nothing laid it out
  // since (its column kept that width), laid out as that call would have,
  // `width` wide in the end, and says so.
  virtual bool LaidOutAsMeasured(int width) = 0;

 protected:
  ~MeasuredCell() = default;
};

}  // namespace remembered_layout

template <class Element>
class RememberedLayout : public Element, public remembered_layout::MeasuredCell {
 public:
  template <class... Args>
  explicit RememberedLayout(Args&&... args) : Element(std::forward<Args>(args)...) {}

  void Told(remembered_layout::CellMeasure measure, uint64_t table_layout) override {
    using remembered_layout::CellMeasure;
    m_told = measure;
    m_measuring = measure == CellMeasure::kByContent ? 2 : measure == CellMeasure::kNone ? 0 : 1;
    m_table_layout = table_layout;
    m_replaying = false;
    m_answers = 0;
    m_left_as_measured = false;
  }
  void Replay() override {
    m_measuring = m_answers;
    m_answered = 0;
    m_replaying = true;
    // Its table stretched it to its row: as high again as its content, for
    // the row to be sized afresh.
    if (m_laid_in_table == m_table_layout) this->m_pos.height = m_laid_height;
  }
  bool LaidOutAsMeasured(int width) override {
    if (!m_left_as_measured) return false;
    m_measuring = 0;
    render(0, 0, m_measured_at);
    this->m_pos.width = width - this->content_margins_left() - this->content_margins_right();
    return true;
  }

  int render(int x, int y, int max_width, bool second_pass = false) override {
    using remembered_layout::CellMeasure;
    const int call = m_measuring;
    if (m_measuring > 0) --m_measuring;
    if (call > 0 && !second_pass) {
      if (m_replaying && m_answered < m_answers) return m_answer[m_answered++];
      if (m_told != CellMeasure::kAtTableWidth) {
        const int returned = Answer(max_width);
        Keep(returned);
        m_laid_in_table = 0;
        if (m_told == CellMeasure::kByContent) {
          // Laid out at its width after, whatever the width.
          this->m_pos.width = remembered_layout::kNotLaidOut;
        } else {
          m_left_as_measured = true;
          m_measured_at = max_width;
        }
        return returned;
      }
    }
    // A cell (or caption) asked again, in the same layout of its table,
    // the width it was laid out at by that layout: that layout stands, and
    // the cell is only moved (laid out again with the keeping off, for a
    // test to compare).
    if (call == 0 && !second_pass && m_table_layout && m_laid_in_table == m_table_layout &&
        m_laid_at == max_width && remembered_layout::Enabled()) {
      this->m_pos.x = x + this->content_margins_left();
      this->m_pos.y = y + this->content_margins_top();
      this->m_pos.height = m_laid_height;
      return m_laid_returned;
    }
    if (m_laying_out) {
      // The engine's second layout at the width the content took: the box
      // was offered what it takes already.
      if (second_pass && m_one_pass) return max_width;
      return Element::render(x, y, max_width, second_pass);
    }
    remembered_layout::Enter(*this, max_width);
    int returned = 0;
    // A second layout the engine asks from outside (a box placed out of
    // the flow, once its place is known) lays the box out as asked.
    if (second_pass || !remembered_layout::ShrinksToContent(*this)) {
      returned = LayOut(x, y, max_width, second_pass);
    } else if (remembered_layout::Measuring()) {
      returned = StandIn(x, y, max_width);
    } else if (remembered_layout::IsTable(*this)) {
      // A table sizes its columns from its cells' measures itself.
      returned = LayOut(x, y, max_width, false);
    } else {
      returned = ShrinkToFit(x, y, max_width);
    }
    remembered_layout::Leave();
    if (call > 0 && !second_pass) Keep(returned);
    return returned;
  }

 private:
  int LayOut(int x, int y, int max_width, bool second_pass) {
    if (this->get_display() == litehtml::display_table_cell) {
      remembered_layout::CountCellLayout();
    } else {
      remembered_layout::CountLayout();
    }
    const bool table = this->m_grid && remembered_layout::IsTable(*this);
    if (table) TellCells(Tell::kMeasuring);
    m_laying_out = true;
    m_laid_in_table = 0;
    m_left_as_measured = false;
    int returned = Element::render(x, y, max_width, second_pass);
    if (table && LaidOutCellsAsMeasured()) {
      // The engine kept such a cell as its measuring call left it: the
      // table again, with the answers it had and the cells as they stand.
      TellCells(Tell::kReplay);
      returned = Element::render(x, y, max_width, second_pass);
    }
    m_laying_out = false;
    if (table) TellCells(Tell::kDone);
    // A cell laid out by its table's call, not a measure's.
    if (m_table_layout && !second_pass) {
      m_laid_in_table = m_table_layout;
      m_laid_at = max_width;
      m_laid_returned = returned;
      m_laid_height = this->m_pos.height;
    }
    return returned;
  }
  // A measuring call's answer, for the table's layout again.
  void Keep(int answer) {
    if (m_answers < kMostMeasuringCalls) m_answer[m_answers++] = answer;
  }
  enum class Tell { kMeasuring, kReplay, kDone };
  // Before its layout, a table tells each cell and caption how its
  // layouts measure it; before it lays itself out again, to answer them
  // as it did; after, that none does.
  void TellCells(Tell tell) {
    const uint64_t table_layout = tell == Tell::kMeasuring ? remembered_layout::NextTableLayout() : 0;
    litehtml::table_grid& grid = *this->m_grid;
    for (const litehtml::element::ptr& caption : grid.captions()) {
      auto* told = dynamic_cast<remembered_layout::MeasuredCell*>(caption.get());
      if (told && tell != Tell::kReplay) told->Told(remembered_layout::CellMeasure::kNone, table_layout);
    }
    ForEachCell([&](remembered_layout::MeasuredCell* told, const litehtml::table_cell&, int col) {
      if (tell == Tell::kReplay) {
        told->Replay();
      } else {
        told->Told(tell == Tell::kDone ? remembered_layout::CellMeasure::kNone
                                       : remembered_layout::MeasuredBy(grid.cols_count(), this->m_css_width,
                                                                       grid.column(col).css_width),
                   table_layout);
      }
    });
  }
  // Lays out each cell the table's layout left as its one measuring call
  // found it; whether there was one.
  bool LaidOutCellsAsMeasured() {
    litehtml::table_grid& grid = *this->m_grid;
    bool any = false;
    ForEachCell([&](remembered_layout::MeasuredCell* told, const litehtml::table_cell& cell, int col) {
      const int last = std::min(col + std::max(cell.colspan, 1) - 1, grid.cols_count() - 1);
      any |= told->LaidOutAsMeasured(grid.column(last).right - grid.column(col).left);
    });
    return any;
  }
  template <class Visit>
  void ForEachCell(const Visit& visit) {
    litehtml::table_grid& grid = *this->m_grid;
    for (int row = 0; row < grid.rows_count(); ++row) {
      for (int col = 0; col < grid.cols_count(); ++col) {
        const litehtml::table_cell* cell = grid.cell(col, row);
        if (!cell || !cell->el) continue;
        if (auto* told = dynamic_cast<remembered_layout::MeasuredCell*>(cell->el.get())) visit(told, *cell, col);
      }
    }
  }
  // Once, at the width it takes, its lines at that width too.
  int ShrinkToFit(int x, int y, int max_width) {
    const int width = Measured().Fit(max_width);
    m_one_pass = true;
    int returned = LayOut(x, y, width, false);
    m_one_pass = false;
    if (returned < width) {
      this->m_pos.width = width - this->content_margins_left() - this->content_margins_right();
      returned = width;
    }
    return returned;
  }
  // Within a measure: the box as its nearer measure left it, as wide as
  // it would take.
  int StandIn(int x, int y, int max_width) {
    const remembered_layout::Measures& measures = Measured();
    m_laid_in_table = 0;
    const bool table = remembered_layout::IsTable(*this);
    // A table returns its width within its edges.
    const int edges = table ? measures.narrowest.Sides() : 0;
    const int width = measures.Fit(max_width - edges);
    const remembered_layout::Laid& laid =
        width >= std::max(measures.narrowest.returned, measures.widest.returned) ? measures.widest : measures.narrowest;
    this->m_pos.x = x + laid.dx;
    this->m_pos.y = y + laid.dy;
    this->m_pos.height = laid.height;
    this->m_margins = laid.margins;
    this->m_padding = laid.padding;
    this->m_borders = laid.borders;
    this->m_pos.width = table ? width : std::max(laid.width, width - laid.Sides());
    return width;
  }
  // A cell's measuring layout at `max_width`: at 1 pixel (or where the
  // table has no more to give), its narrowest; its widest where that fits
  // what the table has to give; else its lines wrap there, and it is laid
  // out there as a measure (what it holds standing in), for the width the
  // engine's layout there returns.
  int Answer(int max_width) {
    const remembered_layout::Measures& measures = Measured();
    if (max_width <= 1) return measures.narrowest.returned;
    if (measures.Fit(max_width) < max_width || measures.narrowest.returned >= max_width)
      return measures.Fit(max_width);
    remembered_layout::MeasuringScope measuring;
    return LayOut(0, 0, max_width, false);
  }
  const remembered_layout::Measures& Measured() {
    if (!remembered_layout::Enabled() && !remembered_layout::Measuring()) remembered_layout::FreshMeasures();
    if (m_measures.layout == remembered_layout::MeasuresHeld()) return m_measures;
    remembered_layout::MeasuringScope measuring;
    m_one_pass = true;
    m_measures.narrowest = Measure(1);
    m_measures.widest = Measure(remembered_layout::WidestMeasure());
    m_one_pass = false;
    m_measures.layout = remembered_layout::MeasuresHeld();
    return m_measures;
  }
  remembered_layout::Laid Measure(int width) {
    const int returned = LayOut(0, 0, width, false);
    return remembered_layout::Laid{returned,      this->m_pos.x, this->m_pos.y,   this->m_pos.width,
                                   this->m_pos.height, this->m_margins, this->m_padding, this->m_borders};
  }

  remembered_layout::Measures m_measures;
  int m_measuring = 0;  // calls left that measure the cell (told by its table)
  remembered_layout::CellMeasure m_told = remembered_layout::CellMeasure::kNone;
  bool m_replaying = false;  // its table lays itself out again
  // Its measuring calls' answers this table layout, and how many were
  // asked again.
  static constexpr int kMostMeasuringCalls = 2;
  int m_answer[kMostMeasuringCalls] = {};
  int m_answers = 0, m_answered = 0;
  bool m_left_as_measured = false;  // its one measuring call answered, not laid out since
  int m_measured_at = 0;            // the width that call offered
  uint64_t m_table_layout = 0;   // the layout of its table under way (0: none)
  uint64_t m_laid_in_table = 0;  // the table layout its last layout was made in
  int m_laid_at = 0, m_laid_returned = 0, m_laid_height = 0;
  bool m_laying_out = false;
  bool m_one_pass = false;  // the engine's second layout is not wanted
};

}  // namespace page
