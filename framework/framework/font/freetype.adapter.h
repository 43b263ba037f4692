#pragma once
// The one place FreeType is called: a face at a pixel size, its line
// metrics, kerning, and glyph coverage bitmaps cached per code point.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace font {

struct GlyphBitmap {
  int advance = 0;  // pixels to the next pen position
  int left = 0;     // pen to the bitmap's left column
  int top = 0;      // baseline to the bitmap's top row (up is positive)
  int width = 0;
  int rows = 0;
  std::vector<unsigned char> coverage;  // rows top first, `width` bytes each
};

class FreeTypeFace {
 public:
  FreeTypeFace() = default;
  ~FreeTypeFace();
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  // False when the file cannot be opened as a font at that size.
  bool Open(const std::string& file, int pixel_size);
  // The same from a font file's bytes already in memory, which must outlive
  // the face (FreeType reads them as it renders).
  bool OpenMemory(const std::string* bytes, int pixel_size);
  // The same from `size` bytes at `bytes` (a mapped file, say).
  bool OpenMemory(const void* bytes, size_t size, int pixel_size);
  bool IsOpen() const { return m_face != nullptr; }

  int LineHeight() const { return m_line_height; }
  int Descent() const { return m_descent; }  // pixels below the baseline, >= 0
  // Horizontal kerning between two code points, in whole pixels.
  int Kerning(uint32_t left, uint32_t right) const;
  // The glyph of a code point (the face's missing-glyph box when it has
  // none), or null when FreeType cannot render it.
  const GlyphBitmap* Glyph(uint32_t code_point);

 private:
  // Opens through `open_face`, which fills the FT_Face from the library.
  template <typename OpenFace>
  bool OpenWith(int pixel_size, OpenFace open_face);
  void* m_library = nullptr;  // FT_Library
  void* m_face = nullptr;     // FT_Face
  int m_line_height = 0;
  int m_descent = 0;
  std::map<uint32_t, GlyphBitmap> m_glyphs;
};

// The code points of UTF-8 text; malformed bytes become U+FFFD each.
std::vector<uint32_t> DecodeUtf8(const std::string& text);

}  // namespace font
