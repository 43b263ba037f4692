#pragma once
// The layout record of the text and image label filters: a rectangle placed
// by an anchor code around the label's anchor point, its width and height
// each chosen from a set value and the content's size by a size mode.
#include <cstdint>

#include "framework/generic/math/aabr.h"

namespace VectorLayer {

struct SmartRect {
  uint32_t anchor = 8;  // centred
  uint32_t width_mode = 1;
  uint32_t height_mode = 1;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t content_width = 0;  // set by the filter before each layout
  uint32_t content_height = 0;

  // Mode 0 the value, 1 the content, 2 the smaller, 3 the larger, others 0.
  static uint32_t compute_size(uint32_t mode, uint32_t value, uint32_t content) {
    switch (mode) {
      case 0:
        return value;
      case 1:
        return content;
      case 2:
        return value < content ? value : content;
      case 3:
        return value < content ? content : value;
      default:
        return 0;
    }
  }

  AABR<float> compute_rect() const {
    const float w = static_cast<float>(compute_size(width_mode, width, content_width));
    const float h = static_cast<float>(compute_size(height_mode, height, content_height));
    // Codes beyond 8 centre, as 8 does.
    const int code = anchor < 8 ? static_cast<int>(anchor) : 8;
    return AABR<float>::create(code, Vector2<float>(static_cast<float>(x), static_cast<float>(y)),
                               Vector2<float>(w, h));
  }

  // The first seven fields, as "setRect" gives them.
  void Set(unsigned a, unsigned wm, unsigned hm, unsigned px, unsigned py, unsigned w, unsigned h) {
    anchor = a;
    width_mode = wm;
    height_mode = hm;
    x = static_cast<int32_t>(px);
    y = static_cast<int32_t>(py);
    width = w;
    height = h;
  }
};

}  // namespace VectorLayer
