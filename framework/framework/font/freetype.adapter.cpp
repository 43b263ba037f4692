/*
 * Turns UTF-8 text into code points, and code points into cached grey coverage bitmaps and pixel
 * metrics through FreeType. The open calls all end in OpenWith, which creates the library, lets
 * the caller's lambda make the face, and stores that face once its size is set. Glyph and Kerning
 * then work on the stored face; before there is one they give null and 0. FreeType's metrics count
 * 64 units to the pixel, hence the shifts by 6.
 */
#include "framework/framework/font/freetype.adapter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <climits>
#include <cstring>

namespace font {

namespace {
FT_Library Library(void* p) { return static_cast<FT_Library>(p); }
FT_Face Face(void* p) { return static_cast<FT_Face>(p); }
}  // namespace

// The face goes first: FT_Done_FreeType destroys the library's faces too, so a later FT_Done_Face
// would touch freed memory.
FreeTypeFace::~FreeTypeFace() {
  if (m_face) FT_Done_Face(Face(m_face));
  if (m_library) FT_Done_FreeType(Library(m_library));
}

template <typename OpenFace>
bool FreeTypeFace::OpenWith(int pixel_size, OpenFace open_face) {
  if (m_face || pixel_size <= 0) return false;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  m_library = library;
  FT_Face face = nullptr;
  if (open_face(library, &face) != 0) return false;
  // Width 0 means "same as the height". The face is closed here on failure because m_face does not
  // hold it yet, so the destructor would not close it by itself.
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0) {
    FT_Done_Face(face);
    return false;
  }
  m_face = face;
  m_line_height = static_cast<int>(face->size->metrics.height >> 6);
  // The descender is negative below the baseline, so it is negated and rounded up: -270 gives (270
  // + 63) >> 6 = 5 pixels for 4.2.
  m_descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  if (m_descent < 0) m_descent = 0;
  if (m_line_height <= 0) m_line_height = pixel_size;  // a line is never flat
  return true;
}

bool FreeTypeFace::Open(const std::string& file, int pixel_size) {
  if (file.empty()) return false;
  return OpenWith(pixel_size,
                  [&](FT_Library library, FT_Face* face) { return FT_New_Face(library, file.c_str(), 0, face); });
}

bool FreeTypeFace::OpenMemory(const std::string* bytes, int pixel_size) {
  return bytes && OpenMemory(bytes->data(), bytes->size(), pixel_size);
}

bool FreeTypeFace::OpenMemory(const void* bytes, size_t size, int pixel_size) {
  // The size is passed on as a signed FT_Long; anything above LONG_MAX would turn negative in the
  // cast.
  if (!bytes || size == 0 || size > size_t(LONG_MAX)) return false;
  return OpenWith(pixel_size, [&](FT_Library library, FT_Face* face) {
    return FT_New_Memory_Face(library, static_cast<const FT_Byte*>(bytes), static_cast<FT_Long>(size), 0, face);
  });
}

int FreeTypeFace::Kerning(uint32_t left, uint32_t right) const {
  FT_Face face = Face(m_face);
  if (!face || !FT_HAS_KERNING(face)) return 0;
  FT_Vector delta{};
  if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_DEFAULT, &delta) !=
      0)
    return 0;
  return static_cast<int>(delta.x >> 6);
}

// Failures are not cached, so a glyph that cannot be rendered is tried again on the next call.
// Pointers handed out stay valid as the cache grows, since std::map does not move its entries.
const GlyphBitmap* FreeTypeFace::Glyph(uint32_t code_point) {
  auto cached = m_glyphs.find(code_point);
  if (cached != m_glyphs.end()) return &cached->second;
  FT_Face face = Face(m_face);
  if (!face) return nullptr;
  if (FT_Load_Char(face, code_point, FT_LOAD_RENDER) != 0) return nullptr;
  const FT_GlyphSlot slot = face->glyph;
  // The copy below takes one byte per pixel, which holds for the grey mode and not for one-bit
  // bitmaps.
  if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return nullptr;
  GlyphBitmap glyph;
  // Rounded up, so a fraction of a pixel still moves the pen: 528 units (8.25 pixels) become 9.
  glyph.advance = static_cast<int>((slot->advance.x + 63) >> 6);
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.width = static_cast<int>(slot->bitmap.width);
  glyph.rows = static_cast<int>(slot->bitmap.rows);
  glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.rows);
  // Copied row by row because pitch, the step between rows in FreeType's buffer, can differ from
  // the width.
  for (int r = 0; r < glyph.rows; ++r)
    std::memcpy(&glyph.coverage[static_cast<size_t>(r) * glyph.width], slot->bitmap.buffer + r * slot->bitmap.pitch,
                static_cast<size_t>(glyph.width));
  return &m_glyphs.emplace(code_point, std::move(glyph)).first->second;
}

std::vector<uint32_t> DecodeUtf8(const std::string& text) {
  std::vector<uint32_t> out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char lead = s[i];
    // The lead byte's top bits give the number of continuation bytes, -1 for none possible. For C3
    // A9, extra is 1, cp starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    uint32_t cp = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    bool ok = extra >= 0 && i + extra < n;
    for (int k = 1; ok && k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are malformed too.
    static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      // Only one byte is skipped, so decoding resumes at the very next one: the overlong pair C0
      // 80 yields two U+FFFD.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace font
