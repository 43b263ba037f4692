// The font file named by "font_file": the input written to a private folder
// and opened by the FreeType adapter at a pixel size from its first byte,
// then a few glyphs rendered and kerned. Every bitmap handed out holds
// exactly its rows of its width.
#include <cstdint>
#include <string>

#include "framework/core/fuzz/fuzz.temp.h"
#include "framework/framework/font/freetype.adapter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::MakeTempFolder("qmfontfuzz") + "/font";
  if (size < 1) return 0;
  fuzz::WriteFile(path, data + 1, size - 1);
  font::FreeTypeFace face;
  if (!face.Open(path, 1 + data[0] % 64)) return 0;
  const uint32_t code_points[] = {'A', 'g', ' ', 0xE9, 0x4E2D, 0xFFFD, 0x10FFFF};
  uint32_t last = 'V';
  for (uint32_t c : code_points) {
    face.Kerning(last, c);
    last = c;
    const font::GlyphBitmap* g = face.Glyph(c);
    if (g && (g->width < 0 || g->rows < 0 || g->coverage.size() != size_t(g->width) * size_t(g->rows))) std::abort();
  }
  return 0;
}
