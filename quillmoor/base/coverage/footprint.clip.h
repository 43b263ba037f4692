#pragma once
// A footprint cut to a node's region for the coverage tree. Called on
// whichever thread walks the tree (under the map's lock); `result` is the
// caller's, filled with arrays from the C heap (gpc_free_polygon).
#include "framework/core/gpc/gpc.core.h"
#include "framework/generic/math/aabr.h"

namespace base {

// result = footprint within region, as the clipper gives it, except that
// contours wholly inside the region are copied as they are and those wholly
// outside are left out without a sweep: a footprint made simple from a ring
// that crossed itself has thousands of contours, and near the root most of
// them lie inside. The footprint's contours are read by parity, so the
// copied ones and the clipped rest together cover the same area.
// `clip` is set to `region`.
void ClipFootprint(gpc_polygon* result, const gpc_polygon& footprint, const AABR<double>& region,
                   core::GPC::Clipper& clip);

// Appends copies of all of `from`'s contours to `to`, growing its lists once
// (gpc_add_contour grows them by one each time: thousands of contours would
// copy the lists thousands of times).
void AppendContours(gpc_polygon* to, const gpc_polygon& from);

}  // namespace base
