#include "quillmoor/base/coverage/footprint.clip.h"

namespace base {

namespace {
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
}  // namespace

void ClipFootprint(gpc_polygon* result, const gpc_polygon& footprint, const AABR<double>& region,
                   core::GPC::Clipper& clip) {
  gpc_polygon across = {0, nullptr, nullptr}, inside = {0, nullptr, nullptr};
  for (int c = 0; c < footprint.num_contours; ++c) {
    const gpc_vertex_list& contour = footprint.contour[c];
    if (contour.num_vertices <= 0) continue;
    const AABR<double> b = Bounds(contour);
    if (b.min.x > region.max.x || b.max.x < region.min.x || b.min.y > region.max.y || b.max.y < region.min.y)
      continue;
    const bool within =
        b.min.x >= region.min.x && b.max.x <= region.max.x && b.min.y >= region.min.y && b.max.y <= region.max.y;
    gpc_add_contour(within ? &inside : &across, &contour, footprint.hole ? footprint.hole[c] : 0);
  }
  clip.Clip(result, &across);
  for (int c = 0; c < inside.num_contours; ++c) gpc_add_contour(result, &inside.contour[c], inside.hole[c]);
  gpc_free_polygon(&across);
  gpc_free_polygon(&inside);
}

}  // namespace base
