// Arbitrary bytes as a page's picture: the header's size read and checked,
// the picture decoded (PNG, JPEG or GIF) within a page's budget, and drawn
// scaled down and up into a small canvas.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/pinwheel/platform/page/shared/page.picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  page::PictureBudget budget(1 << 20);
  page::Picture picture;
  std::string reason;
  if (!page::DecodePicture(bytes, &picture, &reason, &budget)) return 0;
  page::Canvas canvas(24, 24);
  canvas.DrawPicture(picture, page::Rect{-3, 2, 17, 9});
  canvas.DrawPicture(picture, page::Rect{0, 0, picture.width * 3, picture.height * 2});
  return 0;
}
