/*
 * Numbers the outermost layouts of each thread and counts the boxes laid out, so what a box kept
 * can be matched to the layout under way. Two further helpers work out a range of offers from a
 * table's widths and look for percentages in a box and what it holds.
 */
#include "framework/pinwheel/platform/page/shared/page.remembered.layout.h"

#include <climits>
#include <cstring>

namespace page {

namespace {

// The boxes being laid out on this thread, and the outermost layouts so far.
thread_local int layout_depth = 0;
thread_local uint64_t layouts = 0;
thread_local int64_t box_layout_count = 0;
thread_local bool enabled = true;

}  // namespace

int64_t BoxLayouts() { return box_layout_count; }

namespace remembered_layout {

void Enter() {
  // Nested calls keep the number, so each Enter needs its Leave, or no new layout would start.
  if (layout_depth++ == 0) ++layouts;
}

void Leave() { --layout_depth; }

uint64_t CurrentLayout() { return layouts; }

void CountLayout() { ++box_layout_count; }

bool Enabled() { return enabled; }

void SetEnabled(bool on) { enabled = on; }

// The pair is a lowest and a highest offer, and {1, 0} is an empty range. Offered 500 with edges
// 20, took 300 gives {320, 500}, took 600 gives {INT_MIN, 620} and took 480 gives {1, 0}.
std::pair<int, int> TableAlike(int offered, int took, int edges) {
  const long room = long(offered) - edges;
  const long from = long(took) + edges;
  if (from > INT_MAX) return {1, 0};
  if (took < room) return {int(from), offered};
  if (took > room) return {INT_MIN, int(from)};
  return {1, 0};
}

bool HoldsNoPercentages(const litehtml::element& el) {
  static const char* const kWidthShares[] = {"width",         "min-width",   "max-width",      "margin-left",
                                             "margin-right",  "margin-top",  "margin-bottom",  "padding-left",
                                             "padding-right", "padding-top", "padding-bottom", "text-indent"};
  for (const char* property : kWidthShares) {
    const char* value = el.get_style_property(property, false, nullptr);
    // A % anywhere counts, even inside a longer expression.
    if (value && std::strchr(value, '%')) return false;
  }
  for (size_t i = 0, n = el.get_children_count(); i < n; ++i) {
    const litehtml::element::ptr child = el.get_child(int(i));
    if (!child) continue;
    const auto* remembering = dynamic_cast<const Remembering*>(child.get());
    if (remembering ? !remembering->HoldsNoPercentages() : !HoldsNoPercentages(*child)) return false;
  }
  return true;
}

}  // namespace remembered_layout

}  // namespace page
