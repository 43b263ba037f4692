// The platform part of fonts: every text in one bold sans face at 20 pixels,
// white with premultiplied alpha and the hard shadow's rim (unless the
// description says ".no_shadow"), buffer row 0 the bottom row of the text.
// The face file is the configuration's "font_file", else the one found when
// the build was configured.
#include <algorithm>

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/framework/font/font2d.h"
#include "framework/framework/font/freetype.adapter.h"
#include "framework/image/image.h"

#ifndef QM_LABEL_FONT_FILE
// With no file configured at build time the fallback is an empty name, and the face then depends
// on the "font_file" setting.
#define QM_LABEL_FONT_FILE ""
#endif

namespace font {

namespace {
constexpr int kLabelPixels = 20;
}  // namespace

// Opens the shared face on first use and returns null if that failed, so callers must test the
// result. The face is static and the pointer remains valid between calls.
FreeTypeFace* LabelFace() {
  static FreeTypeFace face;
  // Remembers the attempt, not its success: a missing file is tried and logged once rather than
  // for every label.
  static bool tried = false;
  if (!tried) {
    tried = true;
    const qm::string file =
        global::rscmgr ? global::rscmgr->GetGlobal("font_file", QM_LABEL_FONT_FILE) : qm::string(QM_LABEL_FONT_FILE);
    if (!face.Open(file, kLabelPixels))
      debug::LogError("font", "Could not open the label font \"%s\"; labels stay empty.\n", file.c_str());
  }
  return face.IsOpen() ? &face : nullptr;
}

// Adds up advances and the kerning between neighbours, the same measures RenderText moves its pen
// by. Height is the face's line height whatever the text, and without a face the size is 0 x 0.
Vector2<int> Font2D::GetSize(const qm::string& text, CodePage) const {
  FreeTypeFace* face = LabelFace();
  if (!face) return Vector2<int>(0, 0);
  const std::vector<uint32_t> code_points = DecodeUtf8(text);
  long width = 0;
  for (size_t i = 0; i < code_points.size(); ++i) {
    const GlyphBitmap* glyph = face->Glyph(code_points[i]);
    if (glyph) width += glyph->advance;
    if (i + 1 < code_points.size()) width += face->Kerning(code_points[i], code_points[i + 1]);
  }
  // Negative kerning could take the sum below zero, and RenderText refuses anything wider than
  // kMaxDimension, so the width is held between the two.
  width = std::min<long>(std::max<long>(width, 0), image::kMaxDimension);
  return Vector2<int>(static_cast<int>(width), face->LineHeight());
}

uint64_t Font2D::s_text_renders = 0;

// Draws into m_pixels, which the font keeps until EndRenderText, and then describes that buffer to
// out. On each early return out stays reset and empty, so a caller gets no stale image.
void Font2D::RenderText(Vector2<int> size, const qm::string& text, image::Image& out) {
  ++s_text_renders;
  // Frees the pixels of the preceding text before m_pixels is assigned again.
  EndRenderText();
  out.Reset();
  const int w = size.x, h = size.y;
  if (w <= 0 || h <= 0 || text.empty()) return;
  if (w > static_cast<int>(image::kMaxDimension) || h > static_cast<int>(image::kMaxDimension)) return;
  FreeTypeFace* face = LabelFace();
  if (!face) return;
  const uint32_t bytes = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4u;
  m_pixels = static_cast<unsigned char*>(mem::allocv(1, bytes));
  if (!m_pixels) return;
  // Cleared because glyphs are merged with what is already there, and untouched pixels must be
  // fully transparent.
  std::fill(m_pixels, m_pixels + bytes, 0);
  const std::vector<uint32_t> code_points = DecodeUtf8(text);
  const int baseline = face->Descent();  // buffer rows count up from the bottom
  int pen = 0;
  for (size_t i = 0; i < code_points.size(); ++i) {
    const GlyphBitmap* glyph = face->Glyph(code_points[i]);
    if (!glyph) continue;
    for (int r = 0; r < glyph->rows; ++r) {
      // Glyph rows run downwards and buffer rows upwards. With a baseline of 5 and a top of 14,
      // glyph row 0 lands in row 18 and glyph row 13 in row 5.
      const int row = baseline + glyph->top - 1 - r;
      if (row < 0 || row >= h) continue;
      for (int c = 0; c < glyph->width; ++c) {
        const int x = pen + glyph->left + c;
        if (x < 0 || x >= w) continue;
        const unsigned char coverage = glyph->coverage[static_cast<size_t>(r) * glyph->width + c];
        unsigned char* p = m_pixels + (static_cast<size_t>(row) * w + x) * 4;
        // Taking the larger value lets kerned glyphs overlap without one erasing the other: 100
        // over 180 stays 180. Equal channels are white with premultiplied alpha.
        const unsigned char v = std::max(p[0], coverage);
        p[0] = p[1] = p[2] = p[3] = v;
      }
    }
    pen += glyph->advance;
    if (i + 1 < code_points.size()) pen += face->Kerning(code_points[i], code_points[i + 1]);
  }
  // Runs after the last glyph, because the rim is derived from the finished text.
  if (m_description.rim) create_hard_shadow(m_pixels, w, h);
  out.Create(image::ImageInfo(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1, 4, 4, image::ImageInfo::kU8,
                              image::ImageInfo::kRgb),
             m_pixels, false);
}

}  // namespace font
