// Arbitrary bytes as a font description and as label text: the description parser, the
// UTF-8 decoder and the label rasteriser (its size, its bitmap) must take
// them all.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/framework/font/font2d.h"
#include "framework/framework/font/freetype.adapter.h"
#include "framework/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  font::ParseFontDescription(bytes);
  font::DecodeUtf8(bytes);
  static font::Font2D font;
  const Vector2<int> extent = font.BeginRenderText(bytes);
  image::Image bitmap;
  font.RenderText(extent, bytes, bitmap);
  font.EndRenderText();
  return 0;
}
