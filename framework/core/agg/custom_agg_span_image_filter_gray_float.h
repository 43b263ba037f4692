/*
 * Produces one grey colour per pixel of a span: the interpolator turns the pixel centre into a
 * texel position in 1/256 steps, the source supplies the four texels around it, and their weighted
 * mean becomes the value, with alpha fixed at 1.
 */
#pragma once
// Bilinear sampling of a float grey texture with AGG's 8-bit subpixel
// weights. The sums run in single precision in a fixed order, so heights come
// out the same on every machine.
#include <agg_span_image_filter.h>

#include "framework/core/agg/custom_agg_pixfmt_gray_float.h"

namespace agg {

template <class Source, class Interpolator>
class span_image_filter_gray_bilinear_float : public span_image_filter<Source, Interpolator> {
 public:
  typedef Source source_type;
  typedef Interpolator interpolator_type;
  typedef span_image_filter<source_type, interpolator_type> base_type;
  typedef gray_float<float> color_type;

  span_image_filter_gray_bilinear_float() {}
  span_image_filter_gray_bilinear_float(source_type& src, interpolator_type& inter) : base_type(src, inter, 0) {}

  void generate(color_type* span, int x, int y, unsigned len) {
    base_type::interpolator().begin(x + base_type::filter_dx_dbl(), y + base_type::filter_dy_dbl(), len);
    do {
      int x_hr;
      int y_hr;
      base_type::interpolator().coordinates(&x_hr, &y_hr);
      // Taking off half a texel makes whole positions fall on texel centres: unscaled, pixel 3
      // starts at 3.5, or 896, and becomes 768, which is texel 3 with fraction 0.
      x_hr -= base_type::filter_dx_int();
      y_hr -= base_type::filter_dy_int();
      const int x_lr = x_hr >> image_subpixel_shift;
      const int y_lr = y_hr >> image_subpixel_shift;
      const float fx = float(x_hr & image_subpixel_mask);
      const float fy = float(y_hr & image_subpixel_mask);
      const float wx = float(image_subpixel_scale) - fx;
      const float wy = float(image_subpixel_scale) - fy;

      // The order matters, as the source keeps a cursor: next_y goes down a row and back to the
      // first column.
      const float p00 = *base_type::source().span(x_lr, y_lr, 2);
      const float p10 = *base_type::source().next_x();
      const float p01 = *base_type::source().next_y();
      const float p11 = *base_type::source().next_x();

      float acc = (wx * p00) * wy + 32768.0f;
      acc = acc + wy * (fx * p10);
      acc = acc + (wx * p01) * fy;
      acc = acc + fy * (fx * p11);
      // The four weights add up to 65536 and this factor is 1/65536: four texels of 100 sum to
      // 6553600, the added 32768 makes that 100.5, and the subtraction gives 100.
      span->v = acc * 1.52587890625e-05f - 0.5f;
      span->a = 1.0f;
      ++span;
      ++base_type::interpolator();
    } while (--len);
  }
};

}  // namespace agg
