#pragma once
// Coverage painting over a 32-bit BGRA image: shapes computed from geometry
// with 4 x 4 samples per texel, each laid over what is there with its
// colour and alpha, so the same bytes come out on every machine.
// Coordinates are the image's own: x to the right, y up, texel (i, row)
// covering x in [i, i + 1] and y in [row, row + 1]: row 0 is the bottom, the
// first row a bottom-up BMP stores (image::Image::Save writes row 0 first).
#include <functional>

#include "framework/image/image.h"

namespace world {

struct Rgba {
  int r, g, b, a;  // 0 to 255
};

// A transparent BGRA image of the given size.
bool MakeClearImage(unsigned width, unsigned height, image::Image& out);
// Lays colour over every texel by the share of its samples inside the shape.
void PaintShape(image::Image& image, Rgba colour, const std::function<bool(double x, double y)>& inside);
void PaintDisc(image::Image& image, Rgba colour, double cx, double cy, double radius);
// The annulus r0 <= r <= r1 about (cx, cy).
void PaintRing(image::Image& image, Rgba colour, double cx, double cy, double r0, double r1);
void PaintTriangle(image::Image& image, Rgba colour, double ax, double ay, double bx, double by, double cx,
                   double cy);
// The axis-aligned rectangle [x0, x1] x [y0, y1].
void PaintBand(image::Image& image, Rgba colour, double x0, double y0, double x1, double y1);

}  // namespace world
