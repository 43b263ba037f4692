#pragma once
// The style of one drawing row of a vector layer, written in place by the
// row's node filters and read by line and point drawing. Fields a filter
// does not write keep their last value. Main thread only.
#include <cstdint>

namespace VectorLayer {

struct NodeStyle {
  uint32_t label_count : 8;     // labels offered per tile; 0 none
  uint32_t labeling_mode : 2;   // lines: 0 at segment midpoints, else hinged along the segment
  uint32_t rendering_mode : 2;  // 0 nothing, 1 points, 2 and 3 lines
  uint32_t color_combiner : 2;  // 0 the foreground, 1 the first feature filter's per-vertex colours
  uint32_t depth_order : 2;     // which of the layer's pass matrices
  uint32_t depth_test : 1;
  uint32_t depth_mask : 1;
  uint32_t smooth : 1;          // also turns blending on
  uint32_t reserved0 : 13;
  uint32_t stipple_factor : 8;  // non-zero also draws each span as its own strip
  uint32_t stipple_pattern : 16;
  uint32_t reserved1 : 8;
  uint32_t background = 0;  // packed colours: red in bits 0-7 up to alpha in 24-31
  uint32_t foreground = 0;  // alpha below 255 turns blending on
  float size = 0;           // pixels; lines: negative scales the previous row's width

  NodeStyle()
      : label_count(0),
        labeling_mode(0),
        rendering_mode(0),
        color_combiner(0),
        depth_order(0),
        depth_test(0),
        depth_mask(0),
        smooth(0),
        reserved0(0),
        stipple_factor(0),
        stipple_pattern(0),
        reserved1(0) {}
};

}  // namespace VectorLayer
