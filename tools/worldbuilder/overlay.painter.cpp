/*
 * Draws filled shapes with smooth edges into a 4-byte-per-texel image. Disc, ring, triangle and
 * band differ only in their inside test, which they hand to PaintShape; that function counts the
 * samples inside and blends the colour by their share. An image starts out transparent from
 * MakeClearImage, and each call blends over the result of the calls before it, so their order
 * shows in the picture.
 */
#include "tools/worldbuilder/overlay.painter.h"

#include <cmath>

namespace world {

namespace {
constexpr int kSamples = 4;  // per axis

// Positive when p lies left of the line from a to b, negative on the right, 0 on it: for (0, 0) to
// (4, 0) and the point (1, 2) it is 8.
double Cross(double ax, double ay, double bx, double by, double px, double py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}
}  // namespace

bool MakeClearImage(unsigned width, unsigned height, image::Image& out) {
  if (!out.Create(image::ImageInfo(width, height, 1, 4, 4, image::ImageInfo::kU8, image::ImageInfo::kBgr)))
    return false;
  for (unsigned row = 0; row < height; ++row)
    for (unsigned i = 0; i < width * 4; ++i) out.Map(row)[i] = 0;
  return true;
}

void PaintShape(image::Image& image, Rgba colour, const std::function<bool(double, double)>& inside) {
  const image::ImageInfo& info = image.GetImageInfo();
  for (unsigned row = 0; row < info.height; ++row) {
    unsigned char* texel = image.Map(row);
    const double y0 = double(row);
    for (unsigned i = 0; i < info.width; ++i, texel += 4) {
      int hits = 0;
      // The samples sit at 0.125, 0.375, 0.625 and 0.875 of the texel on each axis.
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          if (inside(i + (sx + 0.5) / kSamples, y0 + (sy + 0.5) / kSamples)) ++hits;
      // Besides saving work, this avoids a division by zero: with no hits over a clear texel,
      // `out` would be 0.
      if (hits == 0) continue;
      // Straight alpha: the shape's share over what is there.
      const double a = colour.a / 255.0 * hits / (kSamples * kSamples);
      // Opaque white with 8 of 16 hits over a clear texel gives a = 0.5 and out = 0.5; the colour
      // stays 255 and alpha becomes 128. Dividing by `out` keeps a soft edge from darkening.
      const double below = texel[3] / 255.0;
      const double out = a + below * (1.0 - a);
      const int rgb[3] = {colour.b, colour.g, colour.r};  // BGRA order
      for (int c = 0; c < 3; ++c) {
        const double mixed = (rgb[c] * a + texel[c] * below * (1.0 - a)) / out;
        texel[c] = static_cast<unsigned char>(std::lround(mixed));
      }
      texel[3] = static_cast<unsigned char>(std::lround(out * 255.0));
    }
  }
}

void PaintDisc(image::Image& image, Rgba colour, double cx, double cy, double radius) {
  PaintShape(image, colour, [=](double x, double y) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  });
}

void PaintRing(image::Image& image, Rgba colour, double cx, double cy, double r0, double r1) {
  PaintShape(image, colour, [=](double x, double y) {
    const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d2 >= r0 * r0 && d2 <= r1 * r1;
  });
}

void PaintTriangle(image::Image& image, Rgba colour, double ax, double ay, double bx, double by, double cx,
                   double cy) {
  PaintShape(image, colour, [=](double x, double y) {
    const double d1 = Cross(ax, ay, bx, by, x, y), d2 = Cross(bx, by, cx, cy, x, y), d3 = Cross(cx, cy, ax, ay, x, y);
    // Either sign will do as long as all three agree, so the corners may be given clockwise or
    // anticlockwise. Points on an edge count as inside.
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
  });
}

void PaintBand(image::Image& image, Rgba colour, double x0, double y0, double x1, double y1) {
  PaintShape(image, colour, [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; });
}

}  // namespace world
