/*
 * Cuts a footprint to a rectangle while sending as few contours as possible through the clipper.
 * Each contour's bounding box decides its way: outside the region it is dropped, inside it is
 * copied, and otherwise it joins a temporary polygon that is clipped into the result. The inside
 * copies are then appended to that result. Vertex arrays are copied, not shared, so source and
 * result can be freed independently.
 */
#include "quillmoor/base/coverage/footprint.clip.h"

#include <cstring>

#include "framework/core/gpc/gpc.alloc.h"
#include "framework/generic/containers.h"

namespace base {

namespace {
// The contour needs at least one vertex, since vertex[0] starts the box; ClipFootprint skips empty
// contours before it asks.
AABR<double> Bounds(const gpc_vertex_list& contour) {
  AABR<double> b(contour.vertex[0].x, contour.vertex[0].y, contour.vertex[0].x, contour.vertex[0].y);
  for (int v = 1; v < contour.num_vertices; ++v) {
    const gpc_vertex& p = contour.vertex[v];
    if (p.x < b.min.x) b.min.x = p.x;
    if (p.x > b.max.x) b.max.x = p.x;
    if (p.y < b.min.y) b.min.y = p.y;
    if (p.y > b.max.y) b.max.y = p.y;
  }
  return b;
}

// Appends copies of the contours of `from` named by `which`.
void AppendSome(gpc_polygon* to, const gpc_polygon& from, const qm::vector<int>& which) {
  if (which.empty()) return;
  const size_t had = to->num_contours > 0 ? static_cast<size_t>(to->num_contours) : 0;
  const size_t count = had + which.size();
  to->hole = static_cast<int*>(gpc_detail::Reallocate(to->hole, sizeof(int) * count, "contour hole addition"));
  to->contour = static_cast<gpc_vertex_list*>(
      gpc_detail::Reallocate(to->contour, sizeof(gpc_vertex_list) * count, "contour addition"));
  gpc_vertex_list* out = to->contour + had;
  for (size_t k = 0; k < which.size(); ++k, ++out) {
    const gpc_vertex_list& in = from.contour[which[k]];
    const size_t n = in.num_vertices > 0 ? static_cast<size_t>(in.num_vertices) : 0;
    to->hole[had + k] = from.hole ? from.hole[which[k]] : 0;
    out->num_vertices = static_cast<int>(n);
    out->vertex = n ? static_cast<gpc_vertex*>(gpc_detail::Allocate(sizeof(gpc_vertex) * n, "contour addition"))
                    : nullptr;
    if (n) std::memcpy(out->vertex, in.vertex, sizeof(gpc_vertex) * n);
  }
  // Raised last, once the new entries of both lists are filled in.
  to->num_contours = static_cast<int>(count);
}
}  // namespace

void AppendContours(gpc_polygon* to, const gpc_polygon& from) {
  qm::vector<int> all(from.num_contours > 0 ? static_cast<size_t>(from.num_contours) : 0);
  for (size_t c = 0; c < all.size(); ++c) all[c] = static_cast<int>(c);
  AppendSome(to, from, all);
}

void ClipFootprint(gpc_polygon* result, const gpc_polygon& footprint, const AABR<double>& region,
                   core::GPC::Clipper& clip) {
  qm::vector<int> across, inside;
  for (int c = 0; c < footprint.num_contours; ++c) {
    const gpc_vertex_list& contour = footprint.contour[c];
    if (contour.num_vertices <= 0) continue;
    const AABR<double> b = Bounds(contour);
    // Strict comparisons keep a contour that merely touches the region: with a region x of 0..1, a
    // contour spanning 1..2 is not outside, nor is it within, so the clipper decides.
    if (b.min.x > region.max.x || b.max.x < region.min.x || b.min.y > region.max.y || b.max.y < region.min.y)
      continue;
    const bool within =
        b.min.x >= region.min.x && b.max.x <= region.max.x && b.min.y >= region.min.y && b.max.y <= region.max.y;
    (within ? inside : across).push_back(c);
  }
  if (!across.empty()) {
    gpc_polygon cut = {0, nullptr, nullptr};
    AppendSome(&cut, footprint, across);
    clip.Clip(result, &cut);
    gpc_free_polygon(&cut);
  }
  // With nothing across the edge this is the first write to `result`, so it must come in as a
  // valid, empty polygon.
  AppendSome(result, footprint, inside);
}

}  // namespace base
