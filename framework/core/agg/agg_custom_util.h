#pragma once
// Rasters and triangle drawing for the tile compositor, over AGG.
//
// AggBuffer is a raster over pixels the caller supplies or that it allocates
// and owns. AggTexture is a raster used as the source image of textured
// triangles. AggRenderer is a target raster that draws solid or bilinearly
// textured triangles and strips into itself. Positions run from -1 to 1 over
// the raster and texture coordinates from 0 to 1 over the texture; drawing is
// aliased unless the anti-aliasing switch is set. Textures are sampled
// bilinearly; an 8-bit texture that only moves by whole texels is copied,
// which gives the same bytes.
#include <cmath>
#include <cstdint>
#include <type_traits>

#include <agg_basics.h>
#include <agg_color_rgba.h>
#include <agg_image_accessors.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgb.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_outline.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_primitives.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_rgb.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include "framework/core/agg/custom_agg_image_accessors_float.h"
#include "framework/core/agg/custom_agg_pixfmt_gray_float.h"
#include "framework/core/agg/custom_agg_span_image_filter_gray_float.h"
#include "framework/core/system/memory.h"
#include "framework/generic/math/vector.h"

template <class Color, class Elem, class RowAcc, class PixFmt>
class AggBuffer {
 public:
  typedef Color color_type;
  typedef Elem element_type;
  typedef PixFmt pixfmt_type;

  AggBuffer(uint32_t width, uint32_t height, uint32_t components, Elem* data, unsigned stride)
      : m_owns(false), m_data(data), m_width(width), m_height(height), m_components(components), m_pixfmt(m_rows) {
    if (!m_data) {
      m_owns = true;
      m_data = static_cast<Elem*>(mem::allocv(sizeof(Elem), width * height * components));
    }
    m_rows.attach(m_data, width, height, static_cast<int>(stride ? stride : width * components));
  }
  AggBuffer(const AggBuffer&) = delete;
  AggBuffer& operator=(const AggBuffer&) = delete;
  ~AggBuffer() {
    if (m_owns && m_data) {
      mem::freev(m_data);
      m_data = nullptr;
    }
  }

  virtual void ClearWithColor(const Color& c) {
    for (uint32_t y = 0; y < m_height; ++y) m_pixfmt.copy_hline(0, static_cast<int>(y), m_width, c);
  }

  bool owns() const { return m_owns; }
  Elem* data() const { return m_data; }
  uint32_t width() const { return m_width; }
  uint32_t height() const { return m_height; }
  uint32_t components() const { return m_components; }
  // Accessors only read through it, but AGG's take it by non-const reference.
  PixFmt& pixfmt() const { return m_pixfmt; }

 private:
  bool m_owns;
  Elem* m_data;
  uint32_t m_width;
  uint32_t m_height;
  uint32_t m_components;
  RowAcc m_rows;

 protected:
  mutable PixFmt m_pixfmt;
};

template <class Color, class Elem, int N, class RowAcc, class PixFmt>
class AggTexture : public AggBuffer<Color, Elem, RowAcc, PixFmt> {
 public:
  AggTexture(uint32_t width, uint32_t height, Elem* data, unsigned stride = 0)
      : AggBuffer<Color, Elem, RowAcc, PixFmt>(width, height, N, data, stride) {}
};

template <class Color, class Elem, int N, class RowAcc, class PixFmt, class Interp, class SpanGen, class Tex>
class AggRenderer : public AggBuffer<Color, Elem, RowAcc, PixFmt> {
  typedef AggBuffer<Color, Elem, RowAcc, PixFmt> base_type;
  typedef agg::renderer_base<PixFmt> renderer_type;
  typedef agg::renderer_primitives<renderer_type> primitives_type;

 public:
  typedef Vector2<double> Point;
  typedef Tex texture_type;

  AggRenderer(uint32_t width, uint32_t height, Elem* data, unsigned stride = 0)
      : base_type(width, height, N, data, stride), m_renderer(base_type::m_pixfmt), m_primitives(m_renderer),
        m_outline(m_primitives) {}

  void ClearWithColor(const Color& c) override { m_renderer.clear(c); }

  Point TransformPos(Point p) const {
    return Point((0.5 * p.x + 0.5) * m_pos_scale.x + m_pos_offset.x, (0.5 * p.y + 0.5) * m_pos_scale.y + m_pos_offset.y);
  }
  Point TransformTex(Point t) const {
    return Point(m_tex_scale.x * t.x + m_tex_offset.x, m_tex_scale.y * t.y + m_tex_offset.y);
  }

  void RenderTriangle(Point p0, Point p1, Point p2, Point t0, Point t1, Point t2, const Tex* texture) {
    const Point d[3] = {ToPixels(p0), ToPixels(p1), ToPixels(p2)};
    agg::rasterizer_scanline_aa<> rasterizer;
    agg::scanline_u8 scanline;
    AddTriangle(rasterizer, d);
    RenderTextured(rasterizer, scanline, Mapping(d, t0, t1, t2, texture), texture);
  }

  void RenderTriangle(Point p0, Point p1, Point p2, Color color) {
    const Point d[3] = {ToPixels(p0), ToPixels(p1), ToPixels(p2)};
    agg::rasterizer_scanline_aa<> rasterizer;
    agg::scanline_u8 scanline;
    AddTriangle(rasterizer, d);
    if (m_antialias) {
      agg::render_scanlines_aa_solid(rasterizer, scanline, m_renderer, color);
    } else {
      agg::render_scanlines_bin_solid(rasterizer, scanline, m_renderer, color);
    }
  }

  // Triangles (1,0,2), (1,2,3), (3,2,4), ... keep one winding along the strip.
  // The strip goes to the rasteriser as one shape, so each pixel is sampled
  // once and each scanline is one span, not one a triangle. Its triangles
  // must then share one texture mapping, as a strip does whose positions and
  // texture coordinates both follow the same coordinates linearly (the
  // compositor's); a strip whose triangles map differently is drawn
  // triangle by triangle.
  void RenderTriangleStrip(uint32_t count, const Point* positions, const Point* texcoords, const Tex* texture) {
    if (count < 3) return;
    agg::trans_affine matrix;
    uint32_t a, b;
    Point d[3];
    if (texcoords && !SharedMapping(count, positions, texcoords, texture, matrix)) {
      for (uint32_t i = 2; i < count; ++i) {
        StripTriangle(positions, i, d, a, b);
        RenderTriangle(positions[a], positions[b], positions[i], texcoords[a], texcoords[b], texcoords[i], texture);
      }
      return;
    }
    agg::rasterizer_scanline_aa<> rasterizer;
    for (uint32_t i = 2; i < count; ++i) {
      StripTriangle(positions, i, d, a, b);
      AddTriangle(rasterizer, d);
    }
    agg::scanline_u8 scanline;
    if (texcoords) {
      RenderTextured(rasterizer, scanline, matrix, texture);
    } else if (m_antialias) {
      agg::render_scanlines_aa_solid(rasterizer, scanline, m_renderer, m_fill);
    } else {
      agg::render_scanlines_bin_solid(rasterizer, scanline, m_renderer, m_fill);
    }
  }

  bool m_antialias = false;
  Point m_pos_scale = Point(1, 1);
  Point m_pos_offset = Point(0, 0);
  Point m_tex_scale = Point(1, 1);
  Point m_tex_offset = Point(0, 0);
  Color m_fill;

 private:
  Point ToPixels(Point p) const {
    const Point t = TransformPos(p);
    return Point(t.x * double(base_type::width()), t.y * double(base_type::height()));
  }
  static Point ToTexels(Point p, const Tex* texture) {
    return Point(p.x * double(texture->width()), p.y * double(texture->height()));
  }
  // The strip's triangle that ends at point i: its other points a and b,
  // and its corners d in pixels.
  void StripTriangle(const Point* positions, uint32_t i, Point* d, uint32_t& a, uint32_t& b) const {
    const uint32_t j = i - 2;
    a = (j & 1) ? j : j + 1;
    b = (j & 1) ? j + 1 : j;
    d[0] = ToPixels(positions[a]);
    d[1] = ToPixels(positions[b]);
    d[2] = ToPixels(positions[i]);
  }
  // The transform from the pixels of triangle d to the texels of t0, t1, t2.
  static agg::trans_affine Mapping(const Point* d, Point t0, Point t1, Point t2, const Tex* texture) {
    const Point s[3] = {ToTexels(t0, texture), ToTexels(t1, texture), ToTexels(t2, texture)};
    const double src[6] = {d[0].x, d[0].y, d[1].x, d[1].y, d[2].x, d[2].y};
    const double dst[6] = {s[0].x, s[0].y, s[1].x, s[1].y, s[2].x, s[2].y};
    agg::trans_affine matrix;
    matrix.parl_to_parl(src, dst);
    return matrix;
  }
  // Twice the area of triangle d, signed.
  static double Area2(const Point* d) {
    return (d[1].x - d[0].x) * (d[2].y - d[0].y) - (d[2].x - d[0].x) * (d[1].y - d[0].y);
  }
  // The one mapping every triangle of the strip with an area follows, taken
  // from its largest triangle; false when they differ or none has an area.
  // Triangles without an area (the joins between strips) paint nothing and
  // have no mapping of their own.
  bool SharedMapping(uint32_t count, const Point* positions, const Point* texcoords, const Tex* texture,
                     agg::trans_affine& matrix) const {
    uint32_t largest = 0, a, b;
    double largest_area = 0;
    Point d[3];
    for (uint32_t i = 2; i < count; ++i) {
      StripTriangle(positions, i, d, a, b);
      const double area = std::fabs(Area2(d));
      if (area > largest_area) {
        largest_area = area;
        largest = i;
      }
    }
    if (largest_area <= 0) return false;
    StripTriangle(positions, largest, d, a, b);
    matrix = Mapping(d, texcoords[a], texcoords[b], texcoords[largest], texture);
    for (uint32_t i = 2; i < count; ++i) {
      StripTriangle(positions, i, d, a, b);
      if (std::fabs(Area2(d)) <= largest_area * 1e-12) continue;
      if (!Mapping(d, texcoords[a], texcoords[b], texcoords[i], texture).is_equal(matrix, kSameMapping)) return false;
    }
    return true;
  }
  // Samples the texture through `matrix` into the rasterised shape.
  template <class Rasterizer, class Scanline>
  void RenderTextured(Rasterizer& rasterizer, Scanline& scanline, agg::trans_affine matrix, const Tex* texture) {
    typename SpanGen::source_type accessor(texture->pixfmt());
    if constexpr (std::is_same<typename SpanGen::color_type, agg::rgba8>::value) {
      int dx = 0, dy = 0;
      if (WholeTexelShift(matrix, dx, dy)) {
        TexelSpans texels(accessor, dx, dy);
        RenderSpans(rasterizer, scanline, texels);
        return;
      }
    }
    Interp interpolator(matrix);
    SpanGen filter(accessor, interpolator);
    RenderSpans(rasterizer, scanline, filter);
  }
  template <class Rasterizer, class Scanline, class Generator>
  void RenderSpans(Rasterizer& rasterizer, Scanline& scanline, Generator& generator) {
    agg::span_allocator<typename SpanGen::color_type> spans;
    if (m_antialias) {
      agg::render_scanlines_aa(rasterizer, scanline, m_renderer, spans, generator);
    } else {
      agg::render_scanlines_bin(rasterizer, scanline, m_renderer, spans, generator);
    }
  }
  // Whether `matrix` moves pixels onto texels by whole texels and nothing
  // else (dx, dy), closer than the filter's 1/256-texel positions can tell.
  static bool WholeTexelShift(const agg::trans_affine& m, int& dx, int& dy) {
    const double rx = std::round(m.tx), ry = std::round(m.ty);
    const bool shift = std::fabs(m.sx - 1) <= kSameMapping && std::fabs(m.sy - 1) <= kSameMapping &&
                       std::fabs(m.shx) <= kSameMapping && std::fabs(m.shy) <= kSameMapping &&
                       std::fabs(m.tx - rx) <= kSameMapping && std::fabs(m.ty - ry) <= kSameMapping &&
                       std::fabs(rx) < 1e6 && std::fabs(ry) < 1e6;
    if (!shift) return false;
    dx = static_cast<int>(rx);
    dy = static_cast<int>(ry);
    return true;
  }
  // The texels themselves under a whole-texel shift. The bilinear filter
  // would sample every pixel centre exactly on one texel, weigh it alone
  // and return it unchanged (beyond the texture's edge, the edge texel the
  // clamping accessor gives): the same bytes, without the weighing. For
  // 8-bit RGB and RGBA textures.
  class TexelSpans {
   public:
    typedef typename SpanGen::source_type source_type;
    typedef typename SpanGen::color_type color_type;
    typedef typename source_type::order_type order;
    typedef typename source_type::value_type value;
    TexelSpans(source_type& source, int dx, int dy) : m_source(source), m_dx(dx), m_dy(dy) {}
    void prepare() {}
    void generate(color_type* span, int x, int y, unsigned len) {
      const value* p = reinterpret_cast<const value*>(m_source.span(x + m_dx, y + m_dy, len));
      for (unsigned i = 0; i < len; ++i, ++span) {
        if (i) p = reinterpret_cast<const value*>(m_source.next_x());
        span->r = p[order::R];
        span->g = p[order::G];
        span->b = p[order::B];
        if constexpr (source_type::pix_width == 4 * sizeof(value)) {
          span->a = p[order::A];
        } else {
          span->a = color_type::base_mask;
        }
      }
    }

   private:
    source_type& m_source;
    int m_dx, m_dy;
  };
  // Adds a closed triangle to what the rasteriser holds.
  template <class Rasterizer>
  static void AddTriangle(Rasterizer& rasterizer, const Point* d) {
    agg::path_base<agg::vertex_stl_storage<agg::pod_auto_vector<agg::vertex_base<double>, 4> > > path;
    path.move_to(d[0].x, d[0].y);
    path.line_to(d[1].x, d[1].y);
    path.line_to(d[2].x, d[2].y);
    path.end_poly(agg::path_flags_close);
    rasterizer.add_path(path, 0);
  }

  // Two triangles' transforms that differ by less than this (texels per
  // pixel, and texels) are one mapping: far below the 1/256 texel the
  // sampler resolves.
  static constexpr double kSameMapping = 1e-9;

  renderer_type m_renderer;
  primitives_type m_primitives;       // outline drawing state, not drawn through
  agg::rasterizer_outline<primitives_type> m_outline;
};

// The three instances the compositor uses.
namespace aggc {

typedef agg::row_accessor<unsigned char> RowU8;
typedef agg::row_accessor<float> RowF;
typedef agg::pixfmt_alpha_blend_rgb<agg::blender_rgb<agg::rgba8, agg::order_rgb>, RowU8, 3> PixRgb8;
typedef agg::pixfmt_alpha_blend_rgba<agg::blender_rgba<agg::rgba8, agg::order_rgba>, RowU8> PixRgba8;
typedef agg::gray_float<float> GrayF;
typedef agg::pixfmt_alpha_blend_gray_float<agg::blender_gray_f<GrayF>, RowF, 1u, 0u> PixGrayF;
typedef agg::span_interpolator_linear<agg::trans_affine, 8u> Interp;

typedef AggBuffer<agg::rgba8, unsigned char, RowU8, PixRgb8> BufferRgb8;
typedef AggBuffer<agg::rgba8, unsigned char, RowU8, PixRgba8> BufferRgba8;
typedef AggBuffer<GrayF, float, RowF, PixGrayF> BufferGrayF;

typedef AggTexture<agg::rgba8, unsigned char, 3, RowU8, PixRgb8> TextureRgb8;
typedef AggTexture<agg::rgba8, unsigned char, 4, RowU8, PixRgba8> TextureRgba8;
typedef AggTexture<GrayF, float, 1, RowF, PixGrayF> TextureGrayF;

typedef AggRenderer<agg::rgba8, unsigned char, 3, RowU8, PixRgb8, Interp,
                    agg::span_image_filter_rgb_bilinear<agg::image_accessor_clone<PixRgb8>, Interp>, TextureRgb8>
    RendererRgb8FromRgb8;
typedef AggRenderer<agg::rgba8, unsigned char, 3, RowU8, PixRgb8, Interp,
                    agg::span_image_filter_rgba_bilinear<agg::image_accessor_clone<PixRgba8>, Interp>, TextureRgba8>
    RendererRgb8FromRgba8;
typedef AggRenderer<GrayF, float, 1, RowF, PixGrayF, Interp,
                    agg::span_image_filter_gray_bilinear_float<agg::image_accessor_clone_float<PixGrayF>, Interp>,
                    TextureGrayF>
    RendererGrayFFromGrayF;

}  // namespace aggc
