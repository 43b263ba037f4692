#include "framework/pinwheel/platform/page/shared/layout/table/cell.measurements.h"

namespace page {

namespace {

// The tables being laid out on this thread, and the outermost layouts so far.
thread_local int table_depth = 0;
thread_local uint64_t table_layouts = 0;
thread_local int64_t cell_layout_count = 0;

}  // namespace

int64_t CellLayouts() { return cell_layout_count; }

namespace table_cache {

void EnterTable() {
  if (table_depth++ == 0) ++table_layouts;
}

void LeaveTable() { --table_depth; }

uint64_t CurrentLayout() { return table_layouts; }

void CountCellLayout() { ++cell_layout_count; }

bool MeasuredByContent(const litehtml::css_length& column_width) {
  return column_width.is_predefined() || column_width.units() == litehtml::css_units_percentage;
}

bool MeasuredOnceAtTableWidth(int columns, const litehtml::css_length& table_width) {
  return columns == 1 && !table_width.is_predefined();
}

}  // namespace table_cache

}  // namespace page
