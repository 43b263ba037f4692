#pragma once
// The RGBA picture a page is drawn into: 8-bit straight-alpha pixels, top
// row first, with a clip stack. Boxes, rounded boxes and glyph coverage go
// through AGG's renderers, every shape cut to the clip in floating point
// first, so a box however far off the canvas hands AGG only small numbers;
// pictures are scaled with filtering and blended over what lies under. One
// thread at a time; the canvas owns its pixels.
#include <cstdint>
#include <vector>

namespace page {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool Empty() const { return width <= 0 || height <= 0; }
  Rect Intersect(const Rect& o) const;
};

// A decoded picture: 8-bit RGBA, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  // Every alpha is 255, as the decoder found; false when not known, and a
  // draw looks for itself.
  bool opaque = false;
};

class Canvas {
 public:
  Canvas(int width, int height);

  int width() const { return m_width; }
  int height() const { return m_height; }
  const std::vector<uint8_t>& Pixels() const { return m_pixels; }
  std::vector<uint8_t>& Pixels() { return m_pixels; }

  void Clear(Color color);
  void FillRect(const Rect& r, Color color);
  // A box whose corners are rounded by `radius` pixels (one radius for all).
  void FillRoundedRect(const Rect& r, double radius, Color color);
  // Coverage bytes (rows of `width`) tinted with the colour, top left at (x, y).
  void DrawCoverage(int x, int y, int width, int rows, const uint8_t* coverage, Color color);
  // The picture scaled into `dest` (box-filtered when shrunk, bilinear when
  // enlarged) and blended by its alpha over what lies under.
  void DrawPicture(const Picture& picture, const Rect& dest);

  // Drawing stays inside the intersection of every pushed rectangle.
  void PushClip(const Rect& r);
  void PopClip();
  Rect Clip() const { return m_clips.back(); }

 private:
  int m_width;
  int m_height;
  std::vector<uint8_t> m_pixels;
  std::vector<Rect> m_clips;
};

}  // namespace page
