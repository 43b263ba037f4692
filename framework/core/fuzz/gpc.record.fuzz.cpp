// Fuzzes the GPC0 record reader, then clips what it accepted.
#include <cstddef>
#include <cstdint>

#include "framework/core/gpc/gpc.core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gpc_polygon p = {0, nullptr, nullptr};
  if (core::GPC::load(p, data, size)) {
    // Large enough for a 1,600-vertex self-crossing ring (run with a
    // -max_len of 32 KiB or more to reach it), where slow sweeps show; still
    // bounded so one input cannot take minutes.
    int vertices = 0;
    for (int c = 0; c < p.num_contours; ++c) vertices += p.contour[c].num_vertices;
    if (vertices <= 2048) {
      gpc_polygon square = {0, nullptr, nullptr};
      gpc_vertex v[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
      gpc_vertex_list l = {4, v};
      gpc_add_contour(&square, &l, 0);
      for (int op = 0; op < 4; ++op) {
        gpc_polygon r;
        gpc_polygon_clip(static_cast<gpc_op>(op), &p, &square, &r);
        gpc_free_polygon(&r);
      }
      gpc_tristrip t;
      gpc_polygon_to_tristrip(&p, &t);
      gpc_free_tristrip(&t);
      gpc_free_polygon(&square);
    }
  }
  gpc_free_polygon(&p);
  return 0;
}
