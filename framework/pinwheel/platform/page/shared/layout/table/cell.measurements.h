#pragma once
// Table cells measured once per width within a layout. To size a table's
// columns the engine lays every cell out at its narrowest (1 pixel) and at
// its widest, then lays it out again at the width it gets, unless it
// already has that width; a table nested in a cell is laid out afresh at
// each of these, so each level of nesting multiplied the work by about
// three (14 levels took 11 s). A measuring layout is wanted only for the
// width it returns, and a cell's content lays out the same at the same
// width, so a cell keeps what each width it was measured at returned, for
// as long as the outermost table around it is being laid out, and answers
// a measurement it has made before without laying itself out again. What
// it was last laid out at stays as it was: the engine lays a cell out for
// its final width whenever the one it has differs, so a skipped measurement
// changes nothing that is drawn (its height, which its table stretched to
// its row, is put back to what its content took, as laid out again it
// would be). A table of one column with a set width is
// measured otherwise: once, at the table's width, and the engine takes what
// that returned as the width the cell is laid out at, so the call after it
// (which places the cell after the border spacing) is the real layout, and
// the measurement is answered from before only when the cell was last laid
// out at that same width. Cells answer only while boxes remember their
// layouts (remembered.layout.h), so a test can lay a page out without
// either and compare.
// The page engine's thread (the state kept is the thread's); the elements
// belong to the document that asked for them.
#include <litehtml/litehtml.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "framework/pinwheel/platform/page/shared/layout/remembered.layout.h"

namespace page {

// How many times cells were laid out on this thread (measured or placed),
// for tests that count the work.
int64_t CellLayouts();

namespace table_cache {

// What a cell measured within one outermost table's layout.
struct Measures {
  uint64_t layout = 0;  // the outermost layout they belong to
  int measuring = 0;    // calls left that measure (set by the table)
  bool keep = false;    // the measurements may be answered from `widths`
  bool sizes = false;   // the engine takes a measurement as the cell's layout
  struct Measured {
    int asked = 0;
    int returned = 0;
    bool turned = false;  // whether the width asked took a turn in it
    int64_t room = 0;     // the least room a box within had
  };
  std::vector<Measured> widths;
};

// Around an outermost table's layout: a new layout's measurements.
void EnterTable();
void LeaveTable();
uint64_t CurrentLayout();
void CountCellLayout();

// Whether the engine measures a column's cells by their content (no fixed
// width: none, or a percentage): at 1 pixel and at the table's width, two
// calls; else once at the fixed width, which it keeps as the cell's width.
bool MeasuredByContent(const litehtml::css_length& column_width);

// Whether the engine measures a table's cells once, at the table's width,
// and keeps what that returned as their width: a table of one column whose
// own width is set.
bool MeasuredOnceAtTableWidth(int columns, const litehtml::css_length& table_width);

}  // namespace table_cache

// A cell that answers measurements it has made before (see above).
template <class Cell>
class MeasuredCell : public Cell {
 public:
  explicit MeasuredCell(const std::shared_ptr<litehtml::document>& document) : Cell(document) {}

  // Called by its table before the engine lays the table out: the next
  // `calls` layouts of the cell measure it; `keep` whether they may be
  // answered from what it measured before; `sizes` whether the engine takes
  // what they return as the width the cell is laid out at.
  void Measuring(int calls, bool keep, bool sizes = false) {
    if (m_measures.layout != table_cache::CurrentLayout()) {
      m_measures.widths.clear();
      m_measures.layout = table_cache::CurrentLayout();
    }
    m_measures.measuring = calls;
    m_measures.keep = keep;
    m_measures.sizes = sizes;
  }

  // Only a cell laid out at the width it is given: one with a largest width
  // is narrowed after its content is laid out, and is measured afresh each
  // time. One placed relatively is measured as any other (its offset moves
  // it, not what it measures): measured afresh, a spanning one in nested
  // tables took the worker's whole 10 s.
  bool Keepable() const { return this->m_css_max_width.is_predefined(); }

  int render(int x, int y, int max_width, bool second_pass = false) override {
    const bool measuring = m_measures.measuring > 0 && m_measures.layout == table_cache::CurrentLayout();
    if (m_measures.measuring > 0) --m_measures.measuring;
    // Where the engine sizes the cell by the answer, the cell's content
    // must be laid out at the width asked.
    if (measuring && m_measures.keep && !second_pass && (!m_measures.sizes || max_width == m_laid_out_at) &&
        remembered_layout::Enabled()) {
      for (const table_cache::Measures::Measured& measured : m_measures.widths) {
        if (measured.asked != max_width) continue;
        // Its table stretched it to its row: the engine keeps a cell it
        // does not lay out again at its width, and takes its height as
        // what its content took there.
        this->m_pos.height = m_laid_out_height;
        if (measured.turned) remembered_layout::Turned();
        remembered_layout::Room(measured.room);
        return measured.returned;
      }
    }
    table_cache::CountCellLayout();
    m_laid_out_at = max_width;
    m_aligned_by = 0;
    remembered_layout::Course course;
    const int returned = Cell::render(x, y, max_width, second_pass);
    m_laid_out_height = this->m_pos.height;
    if (measuring && m_measures.keep && !second_pass) {
      if (m_measures.widths.size() >= 64) m_measures.widths.clear();
      m_measures.widths.push_back({max_width, returned, course.Turned(), course.Room()});
    }
    return returned;
  }

  // The engine moves a cell's lines down by the room its row leaves (half
  // of it in the middle) after each layout of its table; a cell it did not
  // lay out again since, as one whose measurements were answered here, was
  // moved already, and is moved from where its layout put it, not again.
  void apply_vertical_align() override {
    if (this->m_boxes.empty()) return Cell::apply_vertical_align();
    for (const auto& box : this->m_boxes) box->y_shift(-m_aligned_by);
    const int top = this->m_boxes.front()->top();
    Cell::apply_vertical_align();
    m_aligned_by = this->m_boxes.front()->top() - top;
  }

 private:
  table_cache::Measures m_measures;
  int m_laid_out_at = -1;     // the width of its last layout
  int m_laid_out_height = 0;  // the height its content took there
  int m_aligned_by = 0;       // how far its lines were moved down since
};

// A table that tells its cells which of their layouts measure them.
template <class Table, class Cell>
class MeasuringTable : public Table {
 public:
  explicit MeasuringTable(const std::shared_ptr<litehtml::document>& document) : Table(document) {}

  int render(int x, int y, int max_width, bool second_pass = false) override {
    const bool grid = this->m_grid &&
                      (this->m_display == litehtml::display_table || this->m_display == litehtml::display_inline_table);
    table_cache::EnterTable();
    if (grid) Tell(true);
    const int returned = Table::render(x, y, max_width, second_pass);
    if (grid) Tell(false);
    table_cache::LeaveTable();
    return returned;
  }

 private:
  // Before the layout: each cell's measuring calls; after it: none left.
  void Tell(bool before) {
    litehtml::table_grid& g = *this->m_grid;
    const bool once = table_cache::MeasuredOnceAtTableWidth(g.cols_count(), this->m_css_width);
    for (int row = 0; row < g.rows_count(); ++row) {
      for (int col = 0; col < g.cols_count(); ++col) {
        litehtml::table_cell* cell = g.cell(col, row);
        if (!cell || !cell->el) continue;
        Cell* measured = dynamic_cast<Cell*>(cell->el.get());
        if (!measured) continue;
        const bool by_content = table_cache::MeasuredByContent(g.column(col).css_width);
        // A cell of a fixed-width column is measured once and given the
        // width it returned: it is laid out each time, as the engine does.
        if (before && once) {
          measured->Measuring(1, measured->Keepable(), /*sizes=*/true);
        } else if (before) {
          measured->Measuring(by_content ? 2 : 1, /*keep=*/by_content && measured->Keepable());
        } else {
          measured->Measuring(0, false);
        }
      }
    }
  }
};

}  // namespace page
