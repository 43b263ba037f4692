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

namespace page {

namespace {

typedef agg::pixfmt_rgba32 PixelFormat;  // R, G, B, A bytes
typedef agg::renderer_base<PixelFormat> RendererBase;

agg::rgba8 Agg(Color c) { return agg::rgba8(c.r, c.g, c.b, c.a); }

uint8_t Channel(float v) { return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// One source pixel's share of a drawn pixel, along one axis.
struct Tap {
  int index;
  double weight;
};

// For each drawn pixel of [first, first + count), along an axis where the
// picture's `size` pixels fill [origin, origin + extent): the source pixels
// it is made of. Shrinking averages every source pixel under the drawn one
// (a box filter, so fine lines do not flicker away); enlarging interpolates
// between the two nearest (bilinear). Coordinates are doubles throughout.
std::vector<std::vector<Tap>> Taps(int size, int origin, int extent, int first, int count) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(count));
  const double scale = double(size) / extent;  // source pixels per drawn pixel
  for (int i = 0; i < count; ++i) {
    const double from = (double(first) + i - origin) * scale;
    std::vector<Tap>& out = taps[size_t(i)];
    if (scale > 1) {
      const double to = from + scale;
      const int lo = std::max(0, int(std::floor(from))), hi = std::min(size, int(std::ceil(to)));
      for (int s = lo; s < hi; ++s) {
        const double w = std::min(to, s + 1.0) - std::max(from, double(s));
        if (w > 0) out.push_back(Tap{s, w / scale});
      }
    } else {
      const double centre = from + scale / 2 - 0.5;
      const int lo = int(std::floor(centre));
      const double t = centre - lo;
      out.push_back(Tap{std::clamp(lo, 0, size - 1), 1 - t});
      out.push_back(Tap{std::clamp(lo + 1, 0, size - 1), t});
    }
  }
  return taps;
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
  for (size_t i = 0; i < m_pixels.size(); i += 4) {
    m_pixels[i] = color.r;
    m_pixels[i + 1] = color.g;
    m_pixels[i + 2] = color.b;
    m_pixels[i + 3] = color.a;
  }
}

void Canvas::FillRect(const Rect& r, Color color) {
  const Rect box = r.Intersect(Clip());
  if (box.Empty() || color.a == 0) return;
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
  if (width <= 0 || rows <= 0 || Rect{x, y, width, rows}.Intersect(Clip()).Empty()) return;
  Target t(m_pixels, m_width, m_height, Clip());
  for (int row = 0; row < rows; ++row)
    t.base.blend_solid_hspan(x, y + row, width, Agg(color), coverage + static_cast<size_t>(row) * width);
}

void Canvas::DrawPicture(const Picture& picture, const Rect& dest) {
  const Rect box = dest.Intersect(Clip());
  if (box.Empty() || picture.width <= 0 || picture.height <= 0 ||
      picture.rgba.size() < size_t(picture.width) * size_t(picture.height) * 4)
    return;
  const std::vector<std::vector<Tap>> columns = Taps(picture.width, dest.x, dest.width, box.x, box.width);
  const std::vector<std::vector<Tap>> rows = Taps(picture.height, dest.y, dest.height, box.y, box.height);
  // The filter is separable: each source row a drawn row needs is filtered
  // across once, with its colours weighed by alpha (so a transparent
  // pixel's colour does not bleed), and kept while the rows below need it.
  const size_t width = size_t(box.width);
  std::vector<float> across;  // 4 floats a drawn column for each kept row
  int first_kept = 0, kept = 0;
  auto filter_row = [&](int source_row, float* out) {
    const uint8_t* line = picture.rgba.data() + size_t(source_row) * size_t(picture.width) * 4;
    for (size_t x = 0; x < width; ++x, out += 4) {
      float r = 0, g = 0, b = 0, a = 0;
      for (const Tap& column : columns[x]) {
        const uint8_t* p = line + size_t(column.index) * 4;
        const float w = float(column.weight) * p[3];
        r += w * p[0];
        g += w * p[1];
        b += w * p[2];
        a += w;
      }
      out[0] = r, out[1] = g, out[2] = b, out[3] = a;
    }
  };
  Target t(m_pixels, m_width, m_height, Clip());
  std::vector<agg::rgba8> span(width);
  std::vector<float> sum(width * 4);
  for (int y = 0; y < box.height; ++y) {
    const std::vector<Tap>& taps = rows[size_t(y)];
    if (taps.empty()) continue;
    // The rows needed only grow downwards: drop those above, add those below.
    const int lo = taps.front().index, hi = taps.back().index + 1;
    if (lo >= first_kept + kept || hi <= first_kept || lo < first_kept) {
      first_kept = lo;
      kept = 0;
      across.clear();
    } else if (lo > first_kept) {
      across.erase(across.begin(), across.begin() + long(size_t(lo - first_kept) * width * 4));
      kept -= lo - first_kept;
      first_kept = lo;
    }
    while (first_kept + kept < hi) {
      across.resize(size_t(kept + 1) * width * 4);
      filter_row(first_kept + kept, across.data() + size_t(kept) * width * 4);
      ++kept;
    }
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (const Tap& row : taps) {
      const float w = float(row.weight);
      const float* in = across.data() + size_t(row.index - first_kept) * width * 4;
      for (size_t i = 0; i < width * 4; ++i) sum[i] += w * in[i];
    }
    for (size_t x = 0; x < width; ++x) {
      const float* p = sum.data() + x * 4;
      if (p[3] <= 0) {
        span[x] = agg::rgba8(0, 0, 0, 0);
        continue;
      }
      const float inverse = 1.0f / p[3];
      span[x] = agg::rgba8(Channel(p[0] * inverse), Channel(p[1] * inverse), Channel(p[2] * inverse), Channel(p[3]));
    }
    t.base.blend_color_hspan(box.x, box.y + y, box.width, span.data(), nullptr, agg::cover_full);
  }
}

void Canvas::PushClip(const Rect& r) { m_clips.push_back(r.Intersect(Clip())); }

void Canvas::PopClip() {
  if (m_clips.size() > 1) m_clips.pop_back();
}

}  // namespace page
