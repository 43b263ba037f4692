/*
 * Keeps the per-thread state that the RememberedLayout boxes share while a page is laid out. Enter
 * and Leave bracket a box's layout and must pair up, since only the outermost Enter starts a new
 * layout and sets the widest measure. The rest counts work, stamps measures and decides from an
 * element's style how it is sized.
 */
#include "framework/pinwheel/platform/page/shared/layout/remembered.layout.h"

namespace page {

namespace {

// The boxes being laid out on this thread, and the outermost layouts so far.
thread_local int layout_depth = 0;
thread_local uint64_t layouts = 0;
// The stamp that tells whether a box's kept measures still hold. The first Enter makes it 1, so
// measures marked 0 match no layout.
thread_local uint64_t held = 0;
thread_local int widest = 1;
thread_local int measuring = 0;
thread_local int64_t box_layout_count = 0;
thread_local int64_t cell_layout_count = 0;
thread_local bool enabled = true;
thread_local uint64_t table_layouts = 0;

}  // namespace

int64_t BoxLayouts() { return box_layout_count; }

int64_t CellLayouts() { return cell_layout_count; }

namespace remembered_layout {

void Enter(const litehtml::element& el, int offer) {
  // The depth rises even on the early return, so a nested Leave brings it back to the outer box's
  // level.
  if (layout_depth++ > 0) return;
  ++layouts;
  ++held;
  litehtml::position page;
  if (const std::shared_ptr<litehtml::document> document = el.get_document()) document->container()->get_client_rect(page);
  // The page may be laid out wider than its window (a page for desktops
  // at a phone's fit): the widest measure takes the wider.
  widest = std::max({page.width, offer, 1});
}

void Leave() { --layout_depth; }

uint64_t CurrentLayout() { return layouts; }

int WidestMeasure() { return widest; }

uint64_t MeasuresHeld() { return held; }

void FreshMeasures() { ++held; }

void CountLayout() { ++box_layout_count; }

void CountCellLayout() { ++cell_layout_count; }

CellMeasure MeasuredBy(int columns, const litehtml::css_length& table_width, const litehtml::css_length& column_width) {
  // Tested first, so a lone column in a table of set width takes this case even if the column has
  // a width of its own.
  if (columns == 1 && !table_width.is_predefined()) return CellMeasure::kAtTableWidth;
  // A percentage counts as sized by content: among several columns, one of 30% is kByContent and
  // one of 120px is kAtColumnWidth.
  const bool by_content = column_width.is_predefined() || column_width.units() == litehtml::css_units_percentage;
  return by_content ? CellMeasure::kByContent : CellMeasure::kAtColumnWidth;
}

bool Enabled() { return enabled; }

void SetEnabled(bool on) { enabled = on; }

bool Measuring() { return measuring > 0; }

uint64_t NextTableLayout() { return ++table_layouts; }

// A count, not a flag: when an inner scope ends, the outer measure is still under way.
MeasuringScope::MeasuringScope() { ++measuring; }

MeasuringScope::~MeasuringScope() { --measuring; }

bool IsTable(const litehtml::element& el) {
  const litehtml::style_display display = el.get_display();
  return display == litehtml::display_table || display == litehtml::display_inline_table;
}

bool ShrinksToContent(const litehtml::element& el) {
  if (!el.have_parent()) return false;
  const litehtml::style_display display = el.get_display();
  if (display == litehtml::display_none || display == litehtml::display_table_cell) return false;
  // These shrink even with a width set, while the floats and out-of-flow boxes below do so only
  // without one.
  if (IsTable(el) || display == litehtml::display_inline_block) return true;
  if (!el.get_css_width().is_predefined()) return false;
  const litehtml::element_position position = el.get_element_position();
  return el.get_float() != litehtml::float_none || position == litehtml::element_position_absolute ||
         position == litehtml::element_position_fixed;
}

}  // namespace remembered_layout

}  // namespace page
