#include "framework/pinwheel/platform/page/page.canvas.h"

#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_rounded_rect.h>
#include <agg_scanline_u.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace page {

namespace {

typedef agg::pixfmt_rgba32 PixelFormat;  // R, G, B, A bytes
typedef agg::renderer_base<PixelFormat> RendererBase;

agg::rgba8 Agg(Color c) { return agg::rgba8(c.r, c.g, c.b, c.a); }

uint8_t Channel(float v) { return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// For each drawn pixel of [first, first + count), along an axis where the
// picture's `size` pixels fill [origin, origin + extent): the source pixels
// it is made of, as runs of indices and weights. Shrinking averages every
// source pixel under the drawn one (a box filter, so fine lines do not
// flicker away); enlarging interpolates between the two nearest (bilinear).
// Coordinates are doubles throughout. Kept flat (one run a drawn pixel,
// `start[i]` to `start[i + 1]`) so a draw allocates three arrays, not one
// per pixel.
struct Taps {
  std::vector<int> start;
  std::vector<int> index;
  std::vector<float> weight;
  int Count(int i) const { return start[size_t(i) + 1] - start[size_t(i)]; }
};

Taps TapsFor(int size, int origin, int extent, int first, int count) {
  Taps taps;
  const double scale = double(size) / extent;  // source pixels per drawn pixel
  const size_t most = scale > 1 ? size_t(std::ceil(scale)) + 1 : 2;
  taps.start.reserve(size_t(count) + 1);
  taps.index.reserve(size_t(count) * most);
  taps.weight.reserve(size_t(count) * most);
  for (int i = 0; i < count; ++i) {
    taps.start.push_back(int(taps.index.size()));
    const double from = (double(first) + i - origin) * scale;
    if (scale > 1) {
      const double to = from + scale;
      const int lo = std::max(0, int(std::floor(from))), hi = std::min(size, int(std::ceil(to)));
      for (int s = lo; s < hi; ++s) {
        const double w = std::min(to, s + 1.0) - std::max(from, double(s));
        if (w > 0) {
          taps.index.push_back(s);
          taps.weight.push_back(float(w / scale));
        }
      }
    } else {
      const double centre = from + scale / 2 - 0.5;
      const int lo = int(std::floor(centre));
      const double t = centre - lo;
      taps.index.push_back(std::clamp(lo, 0, size - 1));
      taps.weight.push_back(float(1 - t));
      taps.index.push_back(std::clamp(lo + 1, 0, size - 1));
      taps.weight.push_back(float(t));
    }
  }
  taps.start.push_back(int(taps.index.size()));
  return taps;
}

// A filtered pixel (its colour weighed by its alpha, alpha 0 to 255) over a
// canvas pixel. Under an opaque pixel, as the page's white always is, the
// weighed colour is the picture's share and needs no division.
void BlendWeighed(const float* p, uint8_t* out) {
  const float a = p[3];
  if (a < 0.5f) return;  // transparent once rounded to a byte
  if (out[3] == 255) {
    const float keep = 255 - std::min(a, 255.0f);
    constexpr float kByte = 1.0f / 255;
    out[0] = Channel((p[0] + keep * out[0]) * kByte);
    out[1] = Channel((p[1] + keep * out[1]) * kByte);
    out[2] = Channel((p[2] + keep * out[2]) * kByte);
    return;
  }
  // Under a translucent pixel the colours mix by the picture's alpha and
  // the alphas add up.
  const float share = std::min(a, 255.0f) / 255, inverse = 1 / a;
  for (int c = 0; c < 3; ++c) out[c] = Channel(out[c] + (p[c] * inverse - out[c]) * share);
  out[3] = Channel(out[3] + a - out[3] * share);
}

// AGG's renderers over the canvas's pixels, clipped to the current clip.
struct Target {
  agg::rendering_buffer buffer;
  PixelFormat format;
  RendererBase base;
  Target(std::vector<uint8_t>& pixels, int width, int height, const Rect& clip)
      : buffer(pixels.data(), width, height, width * 4), format(buffer), base(format) {
    base.clip_box(clip.x, clip.y, clip.right() - 1, clip.bottom() - 1);
  }
};

}  // namespace

Rect Rect::Intersect(const Rect& o) const {
  // In 64 bits: a box far down a tall page may end past int.
  const int64_t left = std::max<int64_t>(x, o.x), top = std::max<int64_t>(y, o.y);
  const int64_t r = std::min(int64_t{x} + width, int64_t{o.x} + o.width);
  const int64_t b = std::min(int64_t{y} + height, int64_t{o.y} + o.height);
  if (r <= left || b <= top) return Rect{int(left), int(top), 0, 0};
  return Rect{int(left), int(top), int(r - left), int(b - top)};
}

Canvas::Canvas(int width, int height)
    : m_width(std::max(1, width)),
      m_height(std::max(1, height)),
      m_pixels(static_cast<size_t>(m_width) * m_height * 4, 255),
      m_clips{Rect{0, 0, m_width, m_height}} {}

void Canvas::Clear(Color color) {
  // The whole canvas is wiped for every frame: white (all four bytes alike)
  // in one memset, another colour one row by hand and the rest copied.
  if (color.r == color.g && color.g == color.b && color.b == color.a) {
    std::memset(m_pixels.data(), color.r, m_pixels.size());
    return;
  }
  const size_t row = size_t(m_width) * 4;
  for (size_t i = 0; i < row; i += 4) {
    m_pixels[i] = color.r;
    m_pixels[i + 1] = color.g;
    m_pixels[i + 2] = color.b;
    m_pixels[i + 3] = color.a;
  }
  for (size_t at = row; at < m_pixels.size(); at += row) std::memcpy(m_pixels.data() + at, m_pixels.data(), row);
}

void Canvas::FillRect(const Rect& r, Color color) {
  const Rect box = r.Intersect(Clip());
  if (box.Empty() || color.a == 0) return;
  if (color.a == 255) {
    // An opaque box (a page's background, often the whole canvas) covers
    // what lies under: its first row is set and copied to the others.
    const size_t stride = size_t(m_width) * 4, row = size_t(box.width) * 4;
    uint8_t* first = m_pixels.data() + size_t(box.y) * stride + size_t(box.x) * 4;
    for (size_t i = 0; i < row; i += 4) first[i] = color.r, first[i + 1] = color.g, first[i + 2] = color.b, first[i + 3] = 255;
    for (int y = 1; y < box.height; ++y) std::memcpy(first + size_t(y) * stride, first, row);
    return;
  }
  Target t(m_pixels, m_width, m_height, Clip());
  t.base.blend_bar(box.x, box.y, box.right() - 1, box.bottom() - 1, Agg(color), agg::cover_full);
}

void Canvas::FillRoundedRect(const Rect& r, double radius, Color color) {
  if (radius < 0.5) return FillRect(r, color);
  const Rect clip = Clip();
  if (r.Intersect(clip).Empty() || color.a == 0) return;
  radius = std::min(radius, std::min(r.width, r.height) / 2.0);
  // AGG's rasteriser scales coordinates by 256 into int: the box is cut, in
  // double, to the clip widened by the radius, so nothing far outside the
  // canvas reaches it. A side that was cut loses its corners' rounding,
  // which lay outside the clip anyway.
  const double margin = radius + 2;
  const double left = r.x, top = r.y, right = double(r.x) + r.width, bottom = double(r.y) + r.height;
  const double x1 = std::max(left, clip.x - margin), y1 = std::max(top, clip.y - margin);
  const double x2 = std::min(right, double(clip.x) + clip.width + margin);
  const double y2 = std::min(bottom, double(clip.y) + clip.height + margin);
  const bool cut_left = x1 > left, cut_top = y1 > top, cut_right = x2 < right, cut_bottom = y2 < bottom;
  auto corner = [radius](bool a, bool b) { return a || b ? 0.0 : radius; };
  const double top_left = corner(cut_top, cut_left), top_right = corner(cut_top, cut_right);
  const double bottom_right = corner(cut_bottom, cut_right), bottom_left = corner(cut_bottom, cut_left);
  agg::rounded_rect shape(x1, y1, x2, y2, 0);
  shape.radius(top_left, top_left, top_right, top_right, bottom_right, bottom_right, bottom_left, bottom_left);
  shape.normalize_radius();
  Target t(m_pixels, m_width, m_height, clip);
  agg::rasterizer_scanline_aa<> rasterizer;
  rasterizer.clip_box(clip.x, clip.y, clip.right(), clip.bottom());
  rasterizer.add_path(shape);
  agg::scanline_u8 scanline;
  agg::render_scanlines_aa_solid(rasterizer, scanline, t.base, Agg(color));
}

void Canvas::DrawCoverage(int x, int y, int width, int rows, const uint8_t* coverage, Color color) {
  if (width <= 0 || rows <= 0 || color.a == 0) return;
  const Rect box = Rect{x, y, width, rows}.Intersect(Clip());
  if (box.Empty()) return;
  // AGG's blend of a solid colour by coverage, pixel for pixel, but only
  // over the clipped part and past the uncovered pixels (most of a glyph's
  // box), which the blend would leave as they are.
  typedef agg::rgba8 C;
  for (int row = box.y; row < box.bottom(); ++row) {
    const uint8_t* cover = coverage + size_t(row - y) * size_t(width) + size_t(box.x - x);
    uint8_t* p = m_pixels.data() + (size_t(row) * size_t(m_width) + size_t(box.x)) * 4;
    for (int i = 0; i < box.width; ++i, p += 4) {
      if (cover[i] == 0) continue;
      if (cover[i] == 255 && color.a == 255) {
        p[0] = color.r, p[1] = color.g, p[2] = color.b, p[3] = 255;
        continue;
      }
      const uint8_t alpha = C::mult_cover(color.a, cover[i]);
      p[0] = C::lerp(p[0], color.r, alpha);
      p[1] = C::lerp(p[1], color.g, alpha);
      p[2] = C::lerp(p[2], color.b, alpha);
      p[3] = C::prelerp(p[3], alpha, alpha);
    }
  }
}

void Canvas::DrawPicture(const Picture& picture, const Rect& dest) {
  const Rect box = dest.Intersect(Clip());
  if (box.Empty() || picture.width <= 0 || picture.height <= 0 ||
      picture.rgba.size() < size_t(picture.width) * size_t(picture.height) * 4)
    return;
  const Taps columns = TapsFor(picture.width, dest.x, dest.width, box.x, box.width);
  const Taps rows = TapsFor(picture.height, dest.y, dest.height, box.y, box.height);
  // Only the source columns the drawn part needs are read.
  const int column_lo = *std::min_element(columns.index.begin(), columns.index.end());
  const int column_hi = *std::max_element(columns.index.begin(), columns.index.end()) + 1;
  const size_t source_width = size_t(column_hi - column_lo);
  // The filter is separable: each source row a drawn row needs is filtered
  // across once, with its colours weighed by alpha (so a transparent
  // pixel's colour does not bleed), and kept while the rows below need it.
  const size_t width = size_t(box.width);
  std::vector<float> premultiplied(source_width * 4);
  // Filters one source row into `out`; true when the part read is opaque.
  auto filter_row = [&](int source_row, float* out) {
    const uint8_t* line = picture.rgba.data() + (size_t(source_row) * size_t(picture.width) + column_lo) * 4;
    uint8_t lowest_alpha = 255;
    for (size_t x = 0; x < source_width; ++x) {
      lowest_alpha = std::min(lowest_alpha, line[x * 4 + 3]);
      const float a = line[x * 4 + 3];
      premultiplied[x * 4] = a * line[x * 4];
      premultiplied[x * 4 + 1] = a * line[x * 4 + 1];
      premultiplied[x * 4 + 2] = a * line[x * 4 + 2];
      premultiplied[x * 4 + 3] = a;
    }
    for (size_t x = 0; x < width; ++x, out += 4) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int t = columns.start[x]; t < columns.start[x + 1]; ++t) {
        const float* p = premultiplied.data() + size_t(columns.index[size_t(t)] - column_lo) * 4;
        const float w = columns.weight[size_t(t)];
        r += w * p[0];
        g += w * p[1];
        b += w * p[2];
        a += w * p[3];
      }
      out[0] = r, out[1] = g, out[2] = b, out[3] = a;
    }
    return lowest_alpha == 255;
  };
  // The filtered rows in a ring as tall as the most rows a drawn row needs.
  int most_rows = 1;
  for (int y = 0; y < box.height; ++y) most_rows = std::max(most_rows, rows.Count(y));
  std::vector<float> across(size_t(most_rows) * width * 4);
  std::vector<int> ring_row(size_t(most_rows), -1);  // the source row each slot holds
  std::vector<char> ring_opaque(size_t(most_rows), 0);
  std::vector<float> sum(width * 4);
  for (int y = 0; y < box.height; ++y) {
    if (rows.Count(y) == 0) continue;
    bool opaque = true;
    for (int i = rows.start[size_t(y)]; i < rows.start[size_t(y) + 1]; ++i) {
      const int source_row = rows.index[size_t(i)];
      const size_t slot = size_t(source_row % most_rows);
      const float* in = across.data() + slot * width * 4;
      if (ring_row[slot] != source_row) {
        ring_opaque[slot] = filter_row(source_row, across.data() + slot * width * 4);
        ring_row[slot] = source_row;
      }
      opaque = opaque && ring_opaque[slot];
      const float w = rows.weight[size_t(i)];
      if (i == rows.start[size_t(y)]) {
        for (size_t k = 0; k < width * 4; ++k) sum[k] = w * in[k];
      } else {
        for (size_t k = 0; k < width * 4; ++k) sum[k] += w * in[k];
      }
    }
    uint8_t* out = m_pixels.data() + (size_t(box.y + y) * size_t(m_width) + size_t(box.x)) * 4;
    if (opaque) {
      // An opaque row covers what lies under: its colours are written as
      // they are (weighed by an alpha of 255), in one pass the compiler
      // vectorises.
      constexpr float kByte = 1.0f / 255;
      for (size_t k = 0; k < width * 4; ++k) out[k] = Channel(sum[k] * kByte);
      for (size_t x = 0; x < width; ++x) out[x * 4 + 3] = 255;
    } else {
      for (size_t x = 0; x < width; ++x, out += 4) BlendWeighed(sum.data() + x * 4, out);
    }
  }
}

void Canvas::PushClip(const Rect& r) { m_clips.push_back(r.Intersect(Clip())); }

void Canvas::PopClip() {
  if (m_clips.size() > 1) m_clips.pop_back();
}

}  // namespace page
