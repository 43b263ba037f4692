#include "framework/pinwheel/platform/page/shared/layout/table/grid.as.html.h"

#include <litehtml/iterators.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "framework/pinwheel/platform/page/shared/layout/table/spans.h"

namespace page {

namespace {

// The grid's rows of places are private to it. An explicit instantiation
// may name a private member, and the friend it defines hands out the
// member's pointer.
struct GridRows {
  using Member = litehtml::table_grid::rows litehtml::table_grid::*;
  friend Member RowsOf(GridRows);
};
template <class Tag, typename Tag::Member member>
struct Reach {
  friend typename Tag::Member RowsOf(Tag) { return member; }
};
template struct Reach<GridRows, &litehtml::table_grid::m_cells>;

thread_local TableCellBudget* budget = nullptr;

// A span as the engine reads it (the parse has bounded a cell's,
// spans.h), within HTML's bounds.
int Span(const litehtml::element::ptr& cell, const char* name, int most) {
  const long n = std::strtol(cell->get_attr(name, "1"), nullptr, 10);
  return int(std::clamp<long>(n, 1, most));
}

// A cell where HTML places it: its row, its first column and its spans,
// in the columns of every place.
struct Placed {
  litehtml::element::ptr el;
  int row;
  int64_t column;
  int colspan;
  int rowspan;
};

// A cell spanning rows below its own: its columns' end and the row after
// its last.
struct Below {
  int64_t end;
  int until;
};

void Clear(litehtml::table_grid* grid) {
  grid->clear();
  grid->captions().clear();
  grid->finish();
}

}  // namespace

TableCellBudget::TableCellBudget() : m_outer(budget) { budget = this; }

TableCellBudget::~TableCellBudget() { budget = m_outer; }

bool PlaceTableCells(const litehtml::element::ptr& table, litehtml::table_grid* grid) {
  grid->clear();
  litehtml::go_inside_table inside;
  litehtml::table_rows_selector row_selector;
  litehtml::table_cells_selector cell_selector;
  std::vector<litehtml::element::ptr> rows;
  std::vector<Placed> placed;
  std::set<int64_t> starts;                        // the columns a cell starts in
  std::map<int64_t, Below> below;                  // by first column: cells spanning down
  std::vector<std::pair<int64_t, int64_t>> taken;  // a row's places taken from above
  const int64_t most = budget ? budget->m_left : kMaxTableCells;
  const auto past = [&](size_t row_count) { return int64_t(row_count) * int64_t(starts.size()) > most; };
  const auto refuse = [&] {
    Clear(grid);
    if (budget) budget->m_refused = true;
    return false;
  };
  // The rows and cells the engine reads, in its order.
  litehtml::elements_iterator row_iterator(table, &inside, &row_selector);
  for (litehtml::element::ptr row = row_iterator.next(false); row; row = row_iterator.next(false)) {
    const int r = int(rows.size());
    rows.push_back(row);
    if (past(rows.size())) return refuse();
    litehtml::elements_iterator cell_iterator(row, &inside, &cell_selector);
    litehtml::element::ptr cell = cell_iterator.next();
    if (!cell) continue;
    // The places of this row that cells above span down into, joined into
    // runs in column order (the cells spanning down start in distinct
    // columns, so there are no more of them than columns).
    taken.clear();
    for (auto it = below.begin(); it != below.end();) {
      if (it->second.until <= r) {
        it = below.erase(it);
        continue;
      }
      if (!taken.empty() && it->first <= taken.back().second)
        taken.back().second = std::max(taken.back().second, it->second.end);
      else
        taken.emplace_back(it->first, it->second.end);
      ++it;
    }
    int64_t column = 0;
    size_t run = 0;
    for (; cell; cell = cell_iterator.next()) {
      // The first place from `column` on that no cell above takes.
      for (;;) {
        while (run < taken.size() && taken[run].second <= column) ++run;
        if (run == taken.size() || taken[run].first > column) break;
        column = taken[run].second;
      }
      const int colspan = Span(cell, "colspan", kMaxColspan);
      const int rowspan = Span(cell, "rowspan", kMaxRowspan);
      placed.push_back({cell, r, column, colspan, rowspan});
      starts.insert(column);
      if (past(rows.size())) return refuse();
      if (rowspan > 1) below[column] = {column + colspan, r + rowspan};
      column += colspan;
    }
  }
  // The columns kept: those a cell starts in.
  const std::vector<int64_t> columns(starts.begin(), starts.end());
  const auto index = [&](int64_t column) {
    return int(std::lower_bound(columns.begin(), columns.end(), column) - columns.begin());
  };
  if (budget) budget->m_left -= int64_t(rows.size()) * int64_t(columns.size());
  litehtml::table_grid::rows& places = grid->*RowsOf(GridRows{});
  for (litehtml::element::ptr& row : rows) {
    grid->begin_row(row);
    places.back().resize(columns.size());
  }
  for (Placed& p : placed) {
    const int first = index(p.column);
    litehtml::table_cell& cell = places[size_t(p.row)][size_t(first)];
    cell.colspan = index(p.column + p.colspan) - first;
    cell.rowspan = p.rowspan;
    cell.borders = p.el->get_borders();
    cell.el = std::move(p.el);
  }
  // Its captions, as the engine finds them: its children shown as one.
  grid->captions().clear();
  for (size_t i = 0, n = table->get_children_count(); i < n; ++i) {
    const litehtml::element::ptr child = table->get_child(int(i));
    if (child && child->get_display() == litehtml::display_table_caption) grid->captions().push_back(child);
  }
  grid->finish();
  return true;
}

}  // namespace page
