/*
 * Plugs single-float pixels into AGG's scanline drawing. AGG's base renderer clips a span and
 * hands it to the pixel format, which turns 8-bit coverage and colour alpha into one float weight,
 * then stores or blends the value in place. The format holds only a pointer to its row accessor,
 * so size and row addresses are looked up at the time of use and the accessor must outlive it. The
 * span methods check no bounds.
 */
#pragma once
// A one-float grey pixel format for AGG, so height tiles can be drawn with the
// same rasteriser and base renderer as imagery. Alpha is not stored; the blend
// rule works in single precision: p = p + alpha * (value - p).
#include <agg_basics.h>
#include <agg_rendering_buffer.h>

namespace agg {

template <class T>
struct gray_float {
  typedef T value_type;
  value_type v;
  value_type a;
  gray_float() : v(0), a(1) {}
  gray_float(value_type value, value_type alpha = 1) : v(value), a(alpha) {}
};

template <class ColorT>
struct blender_gray_f {
  typedef ColorT color_type;
  typedef typename color_type::value_type value_type;
  static void blend_pix(value_type* p, value_type value, value_type alpha) { *p = *p + alpha * (value - *p); }
};

template <class Blender, class RenBuf, unsigned Step = 1, unsigned Offset = 0>
class pixfmt_alpha_blend_gray_float {
 public:
  typedef RenBuf rbuf_type;
  typedef typename rbuf_type::row_data row_data;
  typedef Blender blender_type;
  typedef typename blender_type::color_type color_type;
  typedef typename color_type::value_type value_type;
  enum { pix_step = Step, pix_offset = Offset, pix_width = sizeof(value_type) * Step };

  explicit pixfmt_alpha_blend_gray_float(rbuf_type& rb) : m_rbuf(&rb) {}
  void attach(rbuf_type& rb) { m_rbuf = &rb; }

  unsigned width() const { return m_rbuf->width(); }
  unsigned height() const { return m_rbuf->height(); }
  int stride() const { return m_rbuf->stride(); }

  value_type* pix_ptr(int x, int y) { return m_rbuf->row_ptr(y) + x * Step + Offset; }
  const value_type* pix_ptr(int x, int y) const { return m_rbuf->row_ptr(y) + x * Step + Offset; }

  void copy_hline(int x, int y, unsigned len, const color_type& c) {
    value_type* p = pix_ptr(x, y);
    // The count is decremented before it is tested, so len must be at least 1; 0 would wrap round
    // and write far beyond the row.
    do {
      *p = c.v;
      p += Step;
    } while (--len);
  }

  void blend_hline(int x, int y, unsigned len, const color_type& c, int8u cover) {
    if (c.a == 0) return;
    const value_type alpha = cover_ratio(cover) * c.a;
    // Full weight stores the value itself, since blending can round: going from 100000000 to 1,
    // the difference rounds to -100000000 and the result would be 0.
    if (alpha == 1) {
      copy_hline(x, y, len, c);
      return;
    }
    value_type* p = pix_ptr(x, y);
    do {
      blender_type::blend_pix(p, c.v, alpha);
      p += Step;
    } while (--len);
  }

  void blend_solid_hspan(int x, int y, unsigned len, const color_type& c, const int8u* covers) {
    if (c.a == 0) return;
    value_type* p = pix_ptr(x, y);
    do {
      put(p, c.v, cover_ratio(*covers++) * c.a);
      p += Step;
    } while (--len);
  }

  void blend_color_hspan(int x, int y, unsigned len, const color_type* colors, const int8u* covers, int8u cover) {
    value_type* p = pix_ptr(x, y);
    do {
      if (colors->a != 0) {
        value_type alpha;
        if (covers) {
          alpha = cover_ratio(*covers++) * colors->a;
        } else if (cover == cover_full) {
          alpha = colors->a;
        } else {
          alpha = cover_ratio(cover) * colors->a;
        }
        put(p, colors->v, alpha);
      } else if (covers) {
        // A transparent colour still uses up its coverage entry, or later pixels would take their
        // neighbour's.
        ++covers;
      }
      ++colors;
      p += Step;
    } while (--len);
  }

 private:
  // Maps 0..255 to 0..1; 51 gives 0.2, and 255 gives exactly 1, which the equality tests on alpha
  // depend on.
  static value_type cover_ratio(int8u cover) { return value_type(cover) / value_type(255.0); }
  static void put(value_type* p, value_type v, value_type alpha) {
    if (alpha == 1) {
      *p = v;
    } else {
      blender_type::blend_pix(p, v, alpha);
    }
  }

  rbuf_type* m_rbuf;
};

}  // namespace agg
