#include "framework/pinwheel/platform/page/shared/page.canvas.h"

#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_rounded_rect.h>
#include <agg_scanline_u.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// it is made of, with their weights. Shrinking averages every source pixel
// under the drawn one (a box filter, so fine lines do not flicker away);
// enlarging interpolates between the two nearest (bilinear). Coordinates
// are doubles throughout. Every drawn pixel has the same number of taps,
// the unused ones weighing nothing, so the filter's loops have a fixed
// length and a draw allocates two arrays, not one per pixel.
struct Taps {
  int per = 2;  // taps a drawn pixel
  std::vector<int> index;
  std::vector<float> weight;
};

Taps TapsFor(int size, int origin, int extent, int first, int count) {
  Taps taps;
  const double scale = double(size) / extent;  // source pixels per drawn pixel
  taps.per = scale > 1 ? int(std::ceil(scale)) + 1 : 2;
  taps.index.assign(size_t(count) * size_t(taps.per), 0);
  taps.weight.assign(size_t(count) * size_t(taps.per), 0.0f);
  for (int i = 0; i < count; ++i) {
    int* index = taps.index.data() + size_t(i) * size_t(taps.per);
    float* weight = taps.weight.data() + size_t(i) * size_t(taps.per);
    const double from = (double(first) + i - origin) * scale;
    int used = 0;
    if (scale > 1) {
      const double to = from + scale;
      const int lo = std::clamp(int(std::floor(from)), 0, size - 1);
      const int hi = std::min(size, int(std::ceil(to)));
      for (int s = lo; s < hi && used < taps.per; ++s) {
        const double w = std::min(to, s + 1.0) - std::max(from, double(s));
        index[used] = s;
        weight[used++] = float(std::max(w, 0.0) / scale);
      }
      if (used == 0) index[used++] = lo;  // weighing nothing: drawn clear
    } else {
      const double centre = from + scale / 2 - 0.5;
      const int lo = int(std::floor(centre));
      const double t = centre - lo;
      index[0] = std::clamp(lo, 0, size - 1);
      weight[0] = float(1 - t);
      index[1] = std::clamp(lo + 1, 0, size - 1);
      weight[1] = float(t);
      used = 2;
    }
    for (int k = used; k < taps.per; ++k) index[k] = index[used - 1];
  }
  return taps;
}

// One pixel's four channels (R, G, B, A), filtered together: each step of
// the filter on a whole pixel is one vector operation wherever the machine
// has them, whatever the optimisation level.
typedef float Px __attribute__((vector_size(16)));
typedef int32_t Px32 __attribute__((vector_size(16)));
typedef uint8_t Px8 __attribute__((vector_size(4)));

#if defined(__SSE2__)
// Bytes to floats and back in a few instructions, where the generic
// conversions would go channel by channel.
Px Load(const uint8_t* p) {
  int32_t bytes;
  std::memcpy(&bytes, p, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
  return Px(_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)));
}

// Rounded to bytes, clamped to 0 and 255 by the packing's saturation.
void Store(Px v, uint8_t* p) {
  const __m128i whole = _mm_cvttps_epi32(__m128(v + 0.5f));
  const __m128i words = _mm_packs_epi32(whole, whole);
  const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(p, &bytes, 4);
}
#else
Px Load(const uint8_t* p) {
  Px8 bytes;
  std::memcpy(&bytes, p, 4);
  return __builtin_convertvector(bytes, Px);
}

// Rounded to bytes; every channel is at least 0, as every filter weight is.
void Store(Px v, uint8_t* p) {
  v += 0.5f;
  v = v < 255.0f ? v : Px{255, 255, 255, 255};
  const Px8 bytes = __builtin_convertvector(__builtin_convertvector(v, Px32), Px8);
  std::memcpy(p, &bytes, 4);
}
#endif

// A filtered pixel (its colour weighed by its alpha, alpha 0 to 255) over a
// canvas pixel. Under an opaque pixel, as the page's white always is, the
// weighed colour is the picture's share and needs no division.
inline __attribute__((always_inline)) void BlendWeighed(Px p, uint8_t* out) {
  const float a = std::min(p[3], 255.0f);
  if (a < 0.5f) return;  // transparent once rounded to a byte
  constexpr float kByte = 1.0f / 255;
  if (out[3] == 255) {
    return Store((p + (255 - a) * Load(out)) * Px{kByte, kByte, kByte, 0} + Px{0, 0, 0, 255}, out);
  }
  // Under a translucent pixel the colours mix by the picture's alpha and
  // the alphas add up.
  const float share = a * kByte, inverse = 1 / p[3];
  for (int c = 0; c < 3; ++c) out[c] = Channel(out[c] + (p[c] * inverse - out[c]) * share);
  out[3] = Channel(out[3] + p[3] - out[3] * share);
}

// True when each of `count` pixels has an alpha of 255: the pixels are
// ANDed together as words, without a branch a pixel.
bool Opaque(const uint8_t* pixels, size_t count) {
  uint32_t all = ~0u;
  for (size_t i = 0; i < count; ++i) {
    uint32_t pixel;
    std::memcpy(&pixel, pixels + i * 4, 4);
    all &= pixel;
  }
  uint8_t bytes[4];
  std::memcpy(bytes, &all, 4);
  return bytes[3] == 255;
}

// One source row filtered across into the drawn row's `width` pixels, each
// source pixel as `fetch` gives it, with a loop unrolled for the usual tap
// counts.
template <int kPer, typename Fetch>
void FilterAcrossFixed(Fetch fetch, const int* index, const float* weight, size_t width, Px* out) {
  for (size_t x = 0; x < width; ++x, index += kPer, weight += kPer) {
    Px sum = weight[0] * fetch(index[0]);
    for (int k = 1; k < kPer; ++k) sum += weight[k] * fetch(index[k]);
    out[x] = sum;
  }
}

template <typename Fetch>
void FilterAcross(Fetch fetch, const Taps& columns, size_t width, Px* out) {
  const int* index = columns.index.data();
  const float* weight = columns.weight.data();
  switch (columns.per) {
    case 2:
      return FilterAcrossFixed<2>(fetch, index, weight, width, out);
    case 3:
      return FilterAcrossFixed<3>(fetch, index, weight, width, out);
    case 4:
      return FilterAcrossFixed<4>(fetch, index, weight, width, out);
    case 5:
      return FilterAcrossFixed<5>(fetch, index, weight, width, out);
    case 6:
      return FilterAcrossFixed<6>(fetch, index, weight, width, out);
    case 7:
      return FilterAcrossFixed<7>(fetch, index, weight, width, out);
    case 8:
      return FilterAcrossFixed<8>(fetch, index, weight, width, out);
    default:
      break;
  }
  const size_t per = size_t(columns.per);
  for (size_t x = 0; x < width; ++x, index += per, weight += per) {
    Px sum = {};
    for (size_t k = 0; k < per; ++k) sum += weight[k] * fetch(index[k]);
    out[x] = sum;
  }
}

#if defined(__SSE2__)
// A filtered row in 16-bit fixed point: each channel weighed by alpha, a
// byte times 128. `scale` takes the row there from floating point.
void ToFixed(const Px* row, size_t width, Px scale, uint16_t* out) {
  for (size_t x = 0; x < width; ++x) {
    const __m128i whole = _mm_cvttps_epi32(__m128(row[x] * scale + 0.5f));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x * 4), _mm_packs_epi32(whole, whole));
  }
}

// Fixed-point rows weighed down (weights in 1/65536) into a drawn row, two
// pixels an instruction; `put` gets each pair (or the last pixel alone) with
// where it goes.
template <int kPer, typename Put>
void FilterDownFixed16(const uint16_t* const* in, const __m128i* weight, size_t width, Put put) {
  size_t x = 0;
  for (; x + 2 <= width; x += 2) {
    __m128i sum = _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in[0] + x * 4)), weight[0]);
    for (int k = 1; k < kPer; ++k)
      sum = _mm_add_epi16(sum,
                          _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in[k] + x * 4)), weight[k]));
    put(x, 2, sum);
  }
  if (x < width) {
    __m128i sum = _mm_setzero_si128();
    for (int k = 0; k < kPer; ++k)
      sum = _mm_add_epi16(sum,
                          _mm_mulhi_epu16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in[k] + x * 4)), weight[k]));
    put(x, 1, sum);
  }
}

template <typename Put>
void FilterDown16(const uint16_t* const* in, const __m128i* weight, int per, size_t width, Put put) {
  switch (per) {
    case 2:
      return FilterDownFixed16<2>(in, weight, width, put);
    case 3:
      return FilterDownFixed16<3>(in, weight, width, put);
    case 4:
      return FilterDownFixed16<4>(in, weight, width, put);
    case 5:
      return FilterDownFixed16<5>(in, weight, width, put);
    case 6:
      return FilterDownFixed16<6>(in, weight, width, put);
    case 7:
      return FilterDownFixed16<7>(in, weight, width, put);
    default:
      return FilterDownFixed16<8>(in, weight, width, put);
  }
}

// Fixed-point pixels (one or two) rounded to bytes.
__m128i Bytes16(__m128i sum) { return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(64)), 7); }

inline __attribute__((always_inline)) void StorePixels(__m128i bytes, int count, uint8_t* out) {
  bytes = _mm_packus_epi16(bytes, bytes);
  if (count == 2) return _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
  const int32_t one = _mm_cvtsi128_si32(bytes);
  std::memcpy(out, &one, 4);
}

// Fixed-point pixels weighed by alpha over `count` canvas pixels. Over
// opaque ones (the page's white always is) the canvas keeps its share,
// 1 - alpha, in the same fixed point: (dst * 256) * (inv * 257 / 256) / 65536
// is dst * inv / 255. Under a translucent one the colours mix as floats.
inline __attribute__((always_inline)) void BlendPixels(__m128i sum, int count, uint8_t* out) {
  int64_t under;
  if (count == 2) {
    std::memcpy(&under, out, 8);
  } else {
    int32_t one;
    std::memcpy(&one, out, 4);
    under = uint32_t(one);
  }
  const int64_t alphas = count == 2 ? int64_t(0xFF000000FF000000ull) : 0xFF000000ll;
  if ((under & alphas) == alphas) {
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sum, 0xFF), 0xFF);
    __m128i inv = _mm_subs_epu16(_mm_set1_epi16(32640), alpha);
    inv = _mm_add_epi16(inv, _mm_srli_epi16(inv, 8));
    // Loaded from memory: moving a 64-bit register into a vector exists on
    // x86-64 only, and SSE2 machines include 32-bit ones.
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&under));
    const __m128i dst = _mm_unpacklo_epi8(_mm_setzero_si128(), low);  // each byte times 256
    return StorePixels(Bytes16(_mm_add_epi16(sum, _mm_mulhi_epu16(dst, inv))), count, out);
  }
  alignas(16) uint16_t lanes[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
  for (int i = 0; i < count; ++i) {
    const uint16_t* l = lanes + i * 4;
    constexpr float kColour = 255.0f / 128, kAlpha = 1.0f / 128;
    BlendWeighed(Px{l[0] * kColour, l[1] * kColour, l[2] * kColour, l[3] * kAlpha}, out + i * 4);
  }
}
#endif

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
    for (size_t i = 0; i < row; i += 4)
      first[i] = color.r, first[i + 1] = color.g, first[i + 2] = color.b, first[i + 3] = 255;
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
  // A solid colour blended by coverage as AGG blends it, but only over the
  // clipped part and past the uncovered pixels (most of a glyph's box),
  // which the blend would leave as they are.
  typedef agg::rgba8 C;
#if defined(__SSE2__)
  // Two pixels at a time: each channel p * (255 - a) + q * a over 255,
  // rounded, which is AGG's blend (the alpha's q is 255) in 16-bit lanes.
  const __m128i ink = _mm_set_epi16(255, color.b, color.g, color.r, 255, color.b, color.g, color.r);
  const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(128), zero = _mm_setzero_si128();
#endif
  for (int row = box.y; row < box.bottom(); ++row) {
    const uint8_t* cover = coverage + size_t(row - y) * size_t(width) + size_t(box.x - x);
    uint8_t* p = m_pixels.data() + (size_t(row) * size_t(m_width) + size_t(box.x)) * 4;
    for (int i = 0; i < box.width;) {
      // Eight uncovered pixels are passed at once.
      uint64_t eight;
      if (i + 8 <= box.width && (std::memcpy(&eight, cover + i, 8), eight == 0)) {
        i += 8;
        continue;
      }
#if defined(__SSE2__)
      const int count = std::min(2, box.width - i);
      const uint8_t c0 = cover[i], c1 = count == 2 ? cover[i + 1] : 0;
      if ((c0 | c1) == 0) {
        i += count;
        continue;
      }
      const short a0 = C::mult_cover(color.a, c0), a1 = C::mult_cover(color.a, c1);
      const __m128i alpha = _mm_set_epi16(a1, a1, a1, a1, a0, a0, a0, a0);
      uint8_t* at = p + size_t(i) * 4;
      __m128i under;
      if (count == 2) {
        under = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
      } else {
        int32_t one;
        std::memcpy(&one, at, 4);
        under = _mm_cvtsi32_si128(one);
      }
      const __m128i dst = _mm_unpacklo_epi8(under, zero);
      __m128i t = _mm_add_epi16(
          _mm_add_epi16(_mm_mullo_epi16(dst, _mm_sub_epi16(full, alpha)), _mm_mullo_epi16(ink, alpha)), half);
      t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
      StorePixels(t, count, at);
      i += count;
#else
      uint8_t* at = p + size_t(i) * 4;
      const uint8_t c = cover[i++];
      if (c == 0) continue;
      if (c == 255 && color.a == 255) {
        at[0] = color.r, at[1] = color.g, at[2] = color.b, at[3] = 255;
        continue;
      }
      const uint8_t alpha = C::mult_cover(color.a, c);
      at[0] = C::lerp(at[0], color.r, alpha);
      at[1] = C::lerp(at[1], color.g, alpha);
      at[2] = C::lerp(at[2], color.b, alpha);
      at[3] = C::prelerp(at[3], alpha, alpha);
#endif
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
  // across once and kept while the rows below need it. Colours are weighed
  // by alpha (so a transparent pixel's colour does not bleed): an opaque
  // row's are weighed by its 255 only when summed down.
  const size_t width = size_t(box.width);
  std::vector<Px> premultiplied(source_width);
  // Filters one source row into `out`; true when the part read is opaque
  // (and its colours not yet weighed).
  auto filter_row = [&](int source_row, Px* out) {
    const uint8_t* line = picture.rgba.data() + size_t(source_row) * size_t(picture.width) * 4;
    if (picture.opaque || Opaque(line + size_t(column_lo) * 4, source_width)) {
      FilterAcross([line](int x) { return Load(line + size_t(x) * 4); }, columns, width, out);
      return true;
    }
    for (size_t x = 0; x < source_width; ++x) {
      const uint8_t* p = line + (size_t(column_lo) + x) * 4;
      const float a = p[3];
      premultiplied[x] = Load(p) * Px{a, a, a, 1};
    }
    const Px* source = premultiplied.data() - column_lo;
    FilterAcross([source](int x) { return source[x]; }, columns, width, out);
    return false;
  };
  // The filtered rows are kept in a ring of at most this many, so memory
  // stays a few rows whatever the picture's height.
  constexpr int kMostHeld = 8;
#if defined(__SSE2__)
  if (rows.per <= kMostHeld) {
    // All the rows a drawn row needs are held (they are consecutive source
    // rows, so no two share a slot), in fixed point, and summed down two
    // pixels at once.
    // A power of two of slots, so a row's slot takes no division.
    size_t ring = 1;
    while (ring < size_t(rows.per)) ring *= 2;
    std::vector<Px> across(width);
    std::vector<uint16_t> fixed(ring * width * 4);
    std::vector<int> ring_row(ring, -1);  // the source row each slot holds
    std::vector<char> ring_opaque(ring, 0);
    const uint16_t* in[kMostHeld];
    __m128i weight[kMostHeld];
    for (int y = 0; y < box.height; ++y) {
      bool opaque = true;
      for (size_t k = 0; k < size_t(rows.per); ++k) {
        const size_t i = size_t(y) * size_t(rows.per) + k;
        const int source_row = rows.index[i];
        const size_t slot = size_t(source_row) & (ring - 1);
        uint16_t* row = fixed.data() + slot * width * 4;
        if (ring_row[slot] != source_row) {
          ring_opaque[slot] = filter_row(source_row, across.data());
          ring_row[slot] = source_row;
          constexpr float kWeighed = 128.0f / 255;
          ToFixed(across.data(), width,
                  ring_opaque[slot] ? Px{128, 128, 128, 128} : Px{kWeighed, kWeighed, kWeighed, 128}, row);
        }
        opaque = opaque && (ring_opaque[slot] || rows.weight[i] == 0);
        in[k] = row;
        weight[k] = _mm_set1_epi16(short(int(std::min(rows.weight[i] * 65536.0f + 0.5f, 65535.0f))));
      }
      uint8_t* out = m_pixels.data() + (size_t(box.y + y) * size_t(m_width) + size_t(box.x)) * 4;
      if (opaque) {
        // An opaque row covers what lies under.
        FilterDown16(in, weight, rows.per, width,
                     [out](size_t x, int count, __m128i sum) { StorePixels(Bytes16(sum), count, out + x * 4); });
      } else {
        FilterDown16(in, weight, rows.per, width,
                     [out](size_t x, int count, __m128i sum) { BlendPixels(sum, count, out + x * 4); });
      }
    }
    return;
  }
#endif
  // Otherwise (a stronger shrink, or no SSE2) each row is summed into the
  // drawn row as it comes; one that fell out of the ring is filtered again.
  const size_t ring = size_t(std::min(rows.per, kMostHeld));
  std::vector<Px> across(ring * width);
  std::vector<int> ring_row(ring, -1);  // the source row each slot holds
  std::vector<char> ring_opaque(ring, 0);
  std::vector<Px> sum(width);
  constexpr float kByte = 1.0f / 255;
  for (int y = 0; y < box.height; ++y) {
    bool opaque = true;
    for (size_t k = 0; k < size_t(rows.per); ++k) {
      const size_t i = size_t(y) * size_t(rows.per) + k;
      const int source_row = rows.index[i];
      const size_t slot = size_t(source_row) % ring;
      Px* filtered = across.data() + slot * width;
      if (ring_row[slot] != source_row) {
        ring_opaque[slot] = filter_row(source_row, filtered);
        ring_row[slot] = source_row;
      }
      opaque = opaque && (ring_opaque[slot] || rows.weight[i] == 0);
      // An opaque row's colours are weighed by its alpha here.
      const float w = rows.weight[i];
      const Px weight = ring_opaque[slot] ? w * Px{255, 255, 255, 1} : Px{w, w, w, w};
      if (k == 0) {
        for (size_t x = 0; x < width; ++x) sum[x] = weight * filtered[x];
      } else {
        for (size_t x = 0; x < width; ++x) sum[x] += weight * filtered[x];
      }
    }
    uint8_t* out = m_pixels.data() + (size_t(box.y + y) * size_t(m_width) + size_t(box.x)) * 4;
    if (opaque) {
      // An opaque row covers what lies under: its colours are weighed
      // down to bytes, its alpha stays 255.
      for (size_t x = 0; x < width; ++x) Store(sum[x] * Px{kByte, kByte, kByte, 1}, out + x * 4);
    } else {
      for (size_t x = 0; x < width; ++x) BlendWeighed(sum[x], out + x * 4);
    }
  }
}

void Canvas::PushClip(const Rect& r) { m_clips.push_back(r.Intersect(Clip())); }

void Canvas::PopClip() {
  if (m_clips.size() > 1) m_clips.pop_back();
}

}  // namespace page
