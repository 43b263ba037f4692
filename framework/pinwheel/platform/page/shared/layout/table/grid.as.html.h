#pragma once
// A table's grid built as HTML builds it, and bounded in places. The
// engine skips the places rows above span down into only in the column
// where a spanning cell starts: a cell spanning three columns and three
// rows left its second and third columns open below it, and the next
// rows' cells were drawn over it. It reads every row above for each place
// (rows x cells), keeps every column a span covers, though a browser gives
// a column in which no cell starts no width and no border spacing (the
// engine spaced a colspan of 1,000 across 2,000 pixels), and pads every row
// to the widest (rows x columns: 887 bytes of cells spanning 1,000 columns
// over empty rows took 7 s, and 20 KB passed 2 GB).
// Here each cell takes the first place of its row that no cell above spans
// down into, as HTML's table forming does; the grid keeps the columns a
// cell starts in, each cell spanning those its span covers; and the work
// is in the cells and rows present. The tables of a page share a bound in
// places (kMaxTableCells): a table that would take them past it is given
// no grid, before any place is made, and its page is refused (web.page.h).
// The page engine's thread; the elements belong to the document that
// asked for them.
#include <litehtml/litehtml.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace page {

// The places (rows x columns) a page's tables may hold together: the
// engine's layout walks each place several times a layout, and holds 64
// bytes for each.
constexpr int64_t kMaxTableCells = 250000;

// While one lives, the grids built on this thread draw their places from
// its kMaxTableCells (a page's tables); without one, each table may hold
// as many. Made on the page engine's thread, which it stays on.
class TableCellBudget {
 public:
  TableCellBudget();
  ~TableCellBudget();
  TableCellBudget(const TableCellBudget&) = delete;
  TableCellBudget& operator=(const TableCellBudget&) = delete;

  // Whether a table was refused its grid while it lived.
  bool Refused() const { return m_refused; }

 private:
  friend bool PlaceTableCells(const litehtml::element::ptr& table, litehtml::table_grid* grid);
  int64_t m_left = kMaxTableCells;
  bool m_refused = false;
  TableCellBudget* m_outer;
};

// Builds the grid of the table `table`; false, with the grid left empty,
// for one that would hold more places than are left.
bool PlaceTableCells(const litehtml::element::ptr& table, litehtml::table_grid* grid);

// An element whose grid, when it is a table, is built as above.
template <class Element>
class GridAsHtml : public Element {
 public:
  template <class... Args>
  explicit GridAsHtml(Args&&... args) : Element(std::forward<Args>(args)...) {}

  void init() override {
    const litehtml::style_display display = this->m_display;
    if (display != litehtml::display_table && display != litehtml::display_inline_table) return Element::init();
    // The engine builds its own grid only for a table: it is shown a block
    // while it sets up the rest.
    this->m_display = litehtml::display_block;
    Element::init();
    this->m_display = display;
    if (!this->m_grid) this->m_grid = std::make_unique<litehtml::table_grid>();
    PlaceTableCells(this->shared_from_this(), this->m_grid.get());
  }
};

}  // namespace page
