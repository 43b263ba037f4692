/*
 * Subtracts the captions' height from each row element's y, so it must run just once after each
 * layout.
 */
#include "framework/pinwheel/platform/page/shared/layout/table/rows.on.cells.h"

namespace page {

void KeepRowsOnTheirCells(litehtml::table_grid& grid) {
  const int captions = grid.captions_height();
  if (captions == 0) return;
  for (int row = 0; row < grid.rows_count(); ++row)
    if (const litehtml::element::ptr& el = grid.row(row).el_row) el->get_position().y -= captions;
}

}  // namespace page
