#pragma once
// A page's pictures from their bytes: PNG and JPEG through the project's
// codecs, recognised by their signatures. Any thread; the result is the
// caller's.
#include <string>

#include "framework/pinwheel/platform/page/page.canvas.h"

namespace page {

// The largest side a page picture may have: larger ones are refused from
// their header, before anything is allocated (the box stays empty).
constexpr int kMaxPictureSide = 4096;

// False, with the reason, for another format, a damaged file or a side over
// kMaxPictureSide.
bool DecodePicture(const std::string& bytes, Picture* out, std::string* reason);

}  // namespace page
