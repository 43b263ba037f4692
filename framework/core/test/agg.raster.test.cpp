// The compositing rasters: which pixels a triangle or strip paints, how
// textures are sampled (exact copies, clamping, bilinear magnification against
// a reference written here), and the blend rules of the three instances.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/core/agg/agg_custom_util.h"

namespace {

typedef Vector2<double> P;
const agg::rgba8 kBlack(0, 0, 0, 255);
const agg::rgba8 kRed(255, 0, 0, 255);

// AGG 2.6's rounded interpolation of 8-bit values, written out independently.
int Lerp(int p, int q, int a) {
  int t = (q - p) * a + 128 - (p > q);
  return p + (((t >> 8) + t) >> 8);
}

// Pixel (x, y) of a 4 x 4 raster is painted by the half-raster triangle
// (-1,-1), (1,-1), (-1,1) when the diagonal leaves part of it on that side.
bool InLowerHalf(int x, int y) { return x + y <= 3; }

std::vector<bool> Painted(const std::vector<unsigned char>& rgb) {
  std::vector<bool> out;
  for (size_t i = 0; i < rgb.size(); i += 3) out.push_back(rgb[i] == 255);
  return out;
}

TEST(AggSmoke, LibraryIsTwoSixWithRoundedLerp) {
  // 2.6 replaced the truncating blend of 2.4 by this rounding interpolation.
  EXPECT_EQ(agg::rgba8::lerp(0, 255, 128), Lerp(0, 255, 128));
  EXPECT_EQ(agg::rgba8::lerp(200, 10, 77), Lerp(200, 10, 77));
  EXPECT_EQ(agg::rgba8::lerp(10, 200, 255), 200);
}

TEST(AggRenderer, StripsPaintTheirTrianglesInTheFillColour) {
  const P quad[4] = {P(-1, -1), P(1, -1), P(-1, 1), P(1, 1)};
  struct Case {
    uint32_t count;
    int painted;  // pixels of 16
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 10}, {4, 16}};
  for (const Case& c : cases) {
    std::vector<unsigned char> px(4 * 4 * 3, 0);
    aggc::RendererRgb8FromRgb8 r(4, 4, px.data());
    r.m_fill = kRed;
    r.RenderTriangleStrip(c.count, quad, nullptr, nullptr);  // no texcoords: the texture is not used
    std::vector<bool> got = Painted(px);
    int n = 0;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        n += got[y * 4 + x];
        if (c.count == 3) {
          EXPECT_EQ(got[y * 4 + x], InLowerHalf(x, y)) << x << "," << y;
        }
      }
    }
    EXPECT_EQ(n, c.painted) << "count " << c.count;
  }
}

TEST(AggRenderer, StripTrianglesFollowTheStripOrder) {
  // Along a band of 8 x 2 pixels: triangle k of the strip must be painted from
  // points k..k+2, so a strip of 5 points covers exactly the left 6 columns'
  // worth of triangles and the last triangle only its own lower-right half.
  const P band[5] = {P(-1, -1), P(-1, 1), P(-0.5, -1), P(-0.5, 1), P(0, -1)};
  std::vector<unsigned char> px(8 * 2 * 3, 0);
  aggc::RendererRgb8FromRgb8 r(8, 2, px.data());
  r.m_fill = kRed;
  r.RenderTriangleStrip(5, band, nullptr, nullptr);
  std::vector<bool> got = Painted(px);
  // Columns 0-1 fully, columns 2-3 on the triangle (2, 3, 4): (-0.5,-1),(-0.5,1),(0,-1).
  const bool expect[2][8] = {{1, 1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(got[y * 8 + x], expect[y][x]) << x << "," << y;
  }
}

TEST(AggRenderer, TransformsScaleAndOffsetPositions) {
  std::vector<unsigned char> px(4 * 4 * 3, 0);
  aggc::RendererRgb8FromRgb8 r(4, 4, px.data());
  r.m_pos_scale = P(0.5, 0.5);
  r.m_pos_offset = P(0.5, 0.5);  // the full square lands on the lower-right quarter
  EXPECT_DOUBLE_EQ(r.TransformPos(P(-1, -1)).x, 0.5);
  EXPECT_DOUBLE_EQ(r.TransformPos(P(1, 1)).y, 1.0);
  r.RenderTriangle(P(-1, -1), P(1, -1), P(-1, 1), kRed);
  r.RenderTriangle(P(1, -1), P(-1, 1), P(1, 1), kRed);
  std::vector<bool> got = Painted(px);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(got[y * 4 + x], x >= 2 && y >= 2) << x << "," << y;
  }
}

const P kCorners[4] = {P(-1, -1), P(1, -1), P(-1, 1), P(1, 1)};
const P kUnit[4] = {P(0, 0), P(1, 0), P(0, 1), P(1, 1)};

TEST(AggRenderer, CornerToCornerQuadReproducesEachTextureKind) {
  const int w = 7, h = 5;
  std::vector<unsigned char> rgb(w * h * 3), rgba(w * h * 4);
  std::vector<float> grey(w * h);
  for (int i = 0; i < w * h; ++i) {
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<unsigned char>(i * 37 + c * 91);
    for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = static_cast<unsigned char>(i * 53 + c * 17);
    rgba[i * 4 + 3] = 255;
    grey[i] = -400.0f + 123.25f * static_cast<float>(i);
  }
  {
    std::vector<unsigned char> px(w * h * 3, 9);
    aggc::TextureRgb8 tex(w, h, rgb.data());
    aggc::RendererRgb8FromRgb8 r(w, h, px.data());
    r.RenderTriangleStrip(4, kCorners, kUnit, &tex);
    EXPECT_EQ(px, rgb);
  }
  {
    std::vector<unsigned char> px(w * h * 3, 9), expect(w * h * 3);
    for (int i = 0; i < w * h; ++i) {
      for (int c = 0; c < 3; ++c) expect[i * 3 + c] = rgba[i * 4 + c];
    }
    aggc::TextureRgba8 tex(w, h, rgba.data());
    aggc::RendererRgb8FromRgba8 r(w, h, px.data());
    r.RenderTriangleStrip(4, kCorners, kUnit, &tex);
    EXPECT_EQ(px, expect);
  }
  {
    std::vector<float> px(w * h, 0.0f);
    aggc::TextureGrayF tex(w, h, grey.data());
    aggc::RendererGrayFFromGrayF r(w, h, px.data());
    r.RenderTriangleStrip(4, kCorners, kUnit, &tex);
    for (int i = 0; i < w * h; ++i) EXPECT_NEAR(px[i], grey[i], 1e-3) << i;
  }
}

// Bilinear magnification, each target pixel centre sampled as AGG's filters
// do: 1/256-texel positions, clamped edges, weights (256 - f) and f; the
// 8-bit sums are truncated, the float ones are not rounded at all.
struct Sample {
  int x0, y0, fx, fy;
};
Sample Locate(int x, int y, double scale_x, double scale_y) {
  int ix = static_cast<int>(std::lround((x + 0.5) * scale_x * 256)) - 128;
  int iy = static_cast<int>(std::lround((y + 0.5) * scale_y * 256)) - 128;
  return {ix >> 8, iy >> 8, ix & 255, iy & 255};
}
int Clamp(int v, int n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }

TEST(AggRenderer, MagnifiedTexturesAreBilinearWithClampedEdges) {
  const int tw = 3, th = 2, w = 12, h = 8;
  const unsigned char rgb[tw * th * 3] = {0, 50, 250, 100, 0, 20, 200, 255, 0, 30, 60, 90, 255, 255, 255, 7, 8, 9};
  const float grey[tw * th] = {0.0f, 1000.0f, -250.5f, 42.0f, 8848.0f, -10.0f};
  std::vector<unsigned char> px(w * h * 3, 0);
  std::vector<float> pf(w * h, 0.0f);
  aggc::TextureRgb8 tex(tw, th, const_cast<unsigned char*>(rgb));
  aggc::RendererRgb8FromRgb8 r(w, h, px.data());
  r.RenderTriangleStrip(4, kCorners, kUnit, &tex);
  aggc::TextureGrayF gtex(tw, th, const_cast<float*>(grey));
  aggc::RendererGrayFFromGrayF g(w, h, pf.data());
  g.RenderTriangleStrip(4, kCorners, kUnit, &gtex);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Sample s = Locate(x, y, double(tw) / w, double(th) / h);
      const int xs[2] = {Clamp(s.x0, tw), Clamp(s.x0 + 1, tw)};
      const int ys[2] = {Clamp(s.y0, th), Clamp(s.y0 + 1, th)};
      const int wx[2] = {256 - s.fx, s.fx}, wy[2] = {256 - s.fy, s.fy};
      double fsum = 0;
      for (int c = 0; c < 3; ++c) {
        int sum = 0;  // AGG 2.6 truncates the weighted sum (downshift), no rounding term
        for (int j = 0; j < 2; ++j) {
          for (int i = 0; i < 2; ++i) sum += wx[i] * wy[j] * rgb[(ys[j] * tw + xs[i]) * 3 + c];
        }
        EXPECT_EQ(px[(y * w + x) * 3 + c], sum >> 16) << x << "," << y << " channel " << c;
      }
      for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) fsum += wx[i] * wy[j] * double(grey[ys[j] * tw + xs[i]]);
      }
      EXPECT_NEAR(pf[y * w + x], fsum / 65536.0, 2e-3) << x << "," << y;
    }
  }
}

// Draws a strip the slow way, each triangle in a pass of its own, in the
// strip's order: (1,0,2), (1,2,3), (3,2,4), ...
template <class Renderer, class Texture>
void DrawTriangleByTriangle(Renderer& r, const std::vector<P>& pos, const std::vector<P>& tex, const Texture* t) {
  for (size_t i = 2; i < pos.size(); ++i) {
    const size_t j = i - 2, a = (j & 1) ? j : j + 1, b = (j & 1) ? j + 1 : j;
    r.RenderTriangle(pos[a], pos[b], pos[i], tex[a], tex[b], tex[i], t);
  }
}

TEST(AggRenderer, AStripInOnePassPaintsWhatItsTrianglesPaintOneByOne) {
  // Texture coordinates follow the positions linearly (as the compositor's
  // do) unless a case moves one; the last case's triangles map differently.
  struct Case {
    const char* what;
    std::vector<P> pos;
    double scale, offset;  // texture coordinate = scale * position + offset, both axes
    int moved;             // the texture coordinate moved off the mapping, or -1
  } cases[] = {
      {"band of a quarter of the texture", {P(-0.5, -1), P(0.25, -1), P(-0.5, 1), P(0.25, 1)}, 0.125, 0.5, -1},
      {"slanted edges", {P(-1, -1), P(0.5, -1), P(-0.75, 0.5), P(1, 1), P(0, 1)}, 0.5, 0.5, -1},
      {"two strips joined by triangles without area",
       {P(-1, -1), P(-1, -1), P(-0.5, -1), P(-1, 0), P(-0.5, 0), P(-0.5, 0), P(0, 0), P(0, 0), P(0.5, 0), P(0, 1),
        P(0.5, 1)},
       0.375, 0.25, -1},
      {"triangles mapping differently", {P(-1, -1), P(1, -1), P(-1, 1), P(1, 1)}, 0.5, 0.5, 3},
  };
  const int w = 16, h = 16, tw = 8, th = 8;
  std::vector<unsigned char> rgb(tw * th * 3), rgba(tw * th * 4);
  for (int i = 0; i < tw * th; ++i) {
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<unsigned char>(i * 29 + c * 83);
    for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = static_cast<unsigned char>(i * 41 + c * 67);
    rgba[i * 4 + 3] = 255;  // opaque: a translucent texel is blended once in one pass, once a triangle otherwise
  }
  aggc::TextureRgb8 texture_rgb(tw, th, rgb.data());
  aggc::TextureRgba8 texture_rgba(tw, th, rgba.data());
  for (const Case& c : cases) {
    std::vector<P> tex;
    for (const P& p : c.pos) tex.push_back(P(c.scale * p.x + c.offset, c.scale * p.y + c.offset));
    if (c.moved >= 0) tex[c.moved] = P(tex[c.moved].x - 0.3, tex[c.moved].y - 0.2);
    const uint32_t count = static_cast<uint32_t>(c.pos.size());
    {
      std::vector<unsigned char> strip(w * h * 3, 9), one_by_one(w * h * 3, 9);
      aggc::RendererRgb8FromRgb8 r(w, h, strip.data()), q(w, h, one_by_one.data());
      r.RenderTriangleStrip(count, c.pos.data(), tex.data(), &texture_rgb);
      DrawTriangleByTriangle(q, c.pos, tex, &texture_rgb);
      EXPECT_EQ(strip, one_by_one) << c.what;
      EXPECT_NE(strip, std::vector<unsigned char>(w * h * 3, 9)) << c.what;
    }
    {
      std::vector<unsigned char> strip(w * h * 3, 9), one_by_one(w * h * 3, 9);
      aggc::RendererRgb8FromRgba8 r(w, h, strip.data()), q(w, h, one_by_one.data());
      r.RenderTriangleStrip(count, c.pos.data(), tex.data(), &texture_rgba);
      DrawTriangleByTriangle(q, c.pos, tex, &texture_rgba);
      EXPECT_EQ(strip, one_by_one) << c.what << " (rgba)";
    }
  }
}

TEST(AggRenderer, PixelsOnAStripsInnerEdgesAreBlendedOnce) {
  // Drawn triangle by triangle, the pixels on the quad's diagonal would be
  // blended twice, by both triangles, and stand out as a seam.
  {
    std::vector<unsigned char> px(4 * 4 * 3, 0);
    aggc::RendererRgb8FromRgb8 r(4, 4, px.data());
    r.m_antialias = true;
    r.m_fill = kRed;
    r.RenderTriangleStrip(4, kCorners, nullptr, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(px[i * 3], 255) << "antialiased, pixel " << i;
  }
  {
    unsigned char texel[4] = {200, 100, 50, 128};
    aggc::TextureRgba8 tex(1, 1, texel);
    std::vector<unsigned char> px(4 * 4 * 3, 0);
    aggc::RendererRgb8FromRgba8 r(4, 4, px.data());
    r.RenderTriangleStrip(4, kCorners, kUnit, &tex);
    for (int i = 0; i < 16; ++i) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(px[i * 3 + c], Lerp(0, texel[c], 128)) << "translucent, pixel " << i;
    }
  }
}

TEST(AggRenderer, ATextureMovedByWholeTexelsIsCopiedTexelForTexelWithEdgesClamped) {
  // A quad over the whole raster whose texture, as large as the raster, is
  // moved by (dx, dy) texels: each pixel takes texel (x + dx, y + dy),
  // clamped to the texture, as the bilinear filter gives it; a translucent
  // texel is blended over what was there.
  const int n = 8;
  std::vector<unsigned char> rgb(n * n * 3), rgba(n * n * 4);
  for (int i = 0; i < n * n; ++i) {
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<unsigned char>(i * 31 + c * 77);
    for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = static_cast<unsigned char>(i * 43 + c * 59);
    rgba[i * 4 + 3] = static_cast<unsigned char>(i * 19);
  }
  aggc::TextureRgb8 texture_rgb(n, n, rgb.data());
  aggc::TextureRgba8 texture_rgba(n, n, rgba.data());
  const int shifts[][2] = {{0, 0}, {3, -2}, {-5, 6}, {9, 0}};
  for (const auto& shift : shifts) {
    const double dx = double(shift[0]) / n, dy = double(shift[1]) / n;
    const P moved[4] = {P(dx, dy), P(1 + dx, dy), P(dx, 1 + dy), P(1 + dx, 1 + dy)};
    std::vector<unsigned char> px(n * n * 3, 0), over(n * n * 3, 100);
    aggc::RendererRgb8FromRgb8 r(n, n, px.data());
    r.RenderTriangleStrip(4, kCorners, moved, &texture_rgb);
    aggc::RendererRgb8FromRgba8 q(n, n, over.data());
    q.RenderTriangleStrip(4, kCorners, moved, &texture_rgba);
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const int t = Clamp(y + shift[1], n) * n + Clamp(x + shift[0], n), p = y * n + x;
        for (int c = 0; c < 3; ++c) {
          EXPECT_EQ(px[p * 3 + c], rgb[t * 3 + c]) << "shift " << shift[0] << "," << shift[1] << " at " << x << "," << y;
          EXPECT_EQ(over[p * 3 + c], Lerp(100, rgba[t * 4 + c], rgba[t * 4 + 3]))
              << "rgba, shift " << shift[0] << "," << shift[1] << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(AggRenderer, OneTexelTextureFillsTheTriangle) {
  unsigned char texel[3] = {12, 34, 56};
  aggc::TextureRgb8 tex(1, 1, texel);
  std::vector<unsigned char> px(4 * 4 * 3, 0);
  aggc::RendererRgb8FromRgb8 r(4, 4, px.data());
  r.RenderTriangle(P(-1, -1), P(1, -1), P(-1, 1), P(0, 0), P(1, 0), P(0, 1), &tex);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const unsigned char* p = &px[(y * 4 + x) * 3];
      if (InLowerHalf(x, y)) {
        EXPECT_TRUE(p[0] == 12 && p[1] == 34 && p[2] == 56) << x << "," << y;
      } else {
        EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0) << x << "," << y;
      }
    }
  }
}

TEST(AggRenderer, RgbaTexelAlphaBlendsAsAggLerps) {
  const unsigned char base[3] = {200, 10, 77};
  const unsigned char colour[3] = {20, 240, 77};
  for (int alpha : {0, 1, 77, 128, 254, 255}) {
    unsigned char texel[4] = {colour[0], colour[1], colour[2], static_cast<unsigned char>(alpha)};
    aggc::TextureRgba8 tex(1, 1, texel);
    std::vector<unsigned char> px(2 * 2 * 3);
    aggc::RendererRgb8FromRgba8 r(2, 2, px.data());
    r.ClearWithColor(agg::rgba8(base[0], base[1], base[2], 0));
    r.RenderTriangleStrip(4, kCorners, kUnit, &tex);
    for (int c = 0; c < 3; ++c) {
      const int expect = alpha == 255 ? colour[c] : Lerp(base[c], colour[c], alpha);
      EXPECT_EQ(px[c], expect) << "alpha " << alpha << " channel " << c;
      EXPECT_EQ(px[9 + c], expect);
    }
  }
}

TEST(AggGrayFloat, BlendRulesOfEveryHspanForm) {
  typedef aggc::GrayF G;
  struct Case {
    float alpha;
    unsigned char cover;
    float expect;  // from 10 towards 30
  } cases[] = {{0.0f, 255, 10.0f}, {1.0f, 255, 30.0f}, {0.5f, 255, 20.0f}, {1.0f, 0, 10.0f}, {0.0f, 128, 10.0f}};
  for (const Case& c : cases) {
    for (int form = 0; form < 4; ++form) {
      float px[3] = {10.0f, 10.0f, 10.0f};
      aggc::RowF rows(px, 3, 1, 3);
      aggc::PixGrayF pf(rows);
      const G col(30.0f, c.alpha);
      const G cols[3] = {col, col, col};
      const unsigned char covers[3] = {c.cover, c.cover, c.cover};
      switch (form) {
        case 0: pf.blend_hline(0, 0, 3, col, c.cover); break;
        case 1: pf.blend_solid_hspan(0, 0, 3, col, covers); break;
        case 2: pf.blend_color_hspan(0, 0, 3, cols, covers, 0); break;
        case 3: pf.blend_color_hspan(0, 0, 3, cols, nullptr, c.cover); break;
      }
      for (float v : px) EXPECT_FLOAT_EQ(v, c.expect) << "alpha " << c.alpha << " cover " << int(c.cover) << " form " << form;
    }
  }
  // A colour of alpha 0 inside a span leaves only its own pixel alone.
  float px[2] = {1.0f, 1.0f};
  aggc::RowF rows(px, 2, 1, 2);
  aggc::PixGrayF pf(rows);
  const G cols[2] = {G(5.0f, 0.0f), G(7.0f, 1.0f)};
  const unsigned char covers[2] = {255, 255};
  pf.blend_color_hspan(0, 0, 2, cols, covers, 0);
  EXPECT_EQ(px[0], 1.0f);
  EXPECT_EQ(px[1], 7.0f);
}

TEST(AggBuffer, ClearWritesTheChannelsEachFormatStoresAndKeepsStridePadding) {
  {
    // rgb8 over the caller's pixels with a stride of 8 bytes for 2 pixels.
    std::vector<unsigned char> px(8 * 2, 0xEE);
    aggc::BufferRgb8 b(2, 2, 3, px.data(), 8);
    b.ClearWithColor(agg::rgba8(1, 2, 3, 4));
    const std::vector<unsigned char> row = {1, 2, 3, 1, 2, 3, 0xEE, 0xEE};
    EXPECT_EQ(std::vector<unsigned char>(px.begin(), px.begin() + 8), row);
    EXPECT_EQ(std::vector<unsigned char>(px.begin() + 8, px.end()), row);
    EXPECT_FALSE(b.owns());
  }
  {
    aggc::BufferRgba8 b(3, 1, 4, nullptr, 0);
    EXPECT_TRUE(b.owns());
    EXPECT_EQ(mem::countv(b.data()), 12u);
    b.ClearWithColor(agg::rgba8(1, 2, 3, 4));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(b.data()[i], i % 4 + 1);
  }
  {
    std::vector<float> px(6, -1.0f);
    aggc::RendererGrayFFromGrayF r(3, 2, px.data());
    r.ClearWithColor(aggc::GrayF(2.5f, 0.0f));
    for (float v : px) EXPECT_EQ(v, 2.5f);
  }
  {
    std::vector<unsigned char> px(2 * 3, 0);
    aggc::RendererRgb8FromRgb8 r(2, 1, px.data());
    r.ClearWithColor(agg::rgba8(9, 8, 7, 0));
    EXPECT_EQ(px, (std::vector<unsigned char>{9, 8, 7, 9, 8, 7}));
  }
}

}  // namespace
