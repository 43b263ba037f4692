#include "framework/pinwheel/platform/page/page.canvas.h"

#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_rounded_rect.h>
#include <agg_scanline_u.h>

#include <algorithm>

namespace page {

namespace {

typedef agg::pixfmt_rgba32 PixelFormat;  // R, G, B, A bytes
typedef agg::renderer_base<PixelFormat> RendererBase;

agg::rgba8 Agg(Color c) { return agg::rgba8(c.r, c.g, c.b, c.a); }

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
  const int left = std::max(x, o.x), top = std::max(y, o.y);
  const int r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
  return Rect{left, top, std::max(0, r - left), std::max(0, b - top)};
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
  if (r.Intersect(Clip()).Empty() || color.a == 0) return;
  Target t(m_pixels, m_width, m_height, Clip());
  radius = std::min(radius, std::min(r.width, r.height) / 2.0);
  agg::rounded_rect shape(r.x, r.y, r.right(), r.bottom(), radius);
  shape.normalize_radius();
  agg::rasterizer_scanline_aa<> rasterizer;
  rasterizer.clip_box(Clip().x, Clip().y, Clip().right(), Clip().bottom());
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
  if (box.Empty() || picture.width <= 0 || picture.height <= 0) return;
  Target t(m_pixels, m_width, m_height, Clip());
  std::vector<agg::rgba8> span(static_cast<size_t>(box.width));
  for (int y = box.y; y < box.bottom(); ++y) {
    const int64_t sy = static_cast<int64_t>(y - dest.y) * picture.height / dest.height;
    const uint8_t* row = picture.rgba.data() + static_cast<size_t>(sy) * picture.width * 4;
    for (int x = box.x; x < box.right(); ++x) {
      const int64_t sx = static_cast<int64_t>(x - dest.x) * picture.width / dest.width;
      const uint8_t* p = row + sx * 4;
      span[static_cast<size_t>(x - box.x)] = agg::rgba8(p[0], p[1], p[2], p[3]);
    }
    t.base.blend_color_hspan(box.x, y, box.width, span.data(), nullptr, agg::cover_full);
  }
}

void Canvas::PushClip(const Rect& r) { m_clips.push_back(r.Intersect(Clip())); }

void Canvas::PopClip() {
  if (m_clips.size() > 1) m_clips.pop_back();
}

}  // namespace page
