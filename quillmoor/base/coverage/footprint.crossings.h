#pragma once
// How often a footprint's edges cross each other, counted only up to a
// limit. The clipper makes a footprint simple by uniting it with itself, and
// every crossing becomes vertices of the result that each tile's clip then
// walks: a ring through random points crosses itself hundreds of thousands
// of times. Called on whichever thread loads the coverage map; reads the
// shape only.
#include <cstddef>

#include "framework/core/gpc/gpc.h"
#include "framework/core/shape/shape.h"

namespace base {

// Crossings a footprint may have and still be made simple: a real coverage
// outline crosses itself nowhere, a careless one a few hundred times (each
// crossing costs a few vertices); beyond this the simple form grows with the
// square of the vertices.
constexpr size_t kMaxFootprintCrossings = 10000;

// Pairs of edges (over all rings) that cross at one point inside both; counting stops once it passes `limit`.
size_t CountCrossings(const core::Shape& shape, size_t limit);
// The same over a clipper polygon's contours, each closed by the edge from its last vertex to its first.
size_t CountCrossings(const gpc_polygon& polygon, size_t limit);

}  // namespace base
