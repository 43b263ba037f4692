#pragma once
// Checks of the sizes an image file announces, before anything is allocated
// from them. Each refusal is logged (source "image") with the field, the
// value found and the limit expected.
#include <cstdint>

namespace image {

// 1 .. kMaxDimension.
bool CheckDimension(const char* format, const char* field, int64_t value);
// A file announcing far more pixel bytes than it holds is refused; one that
// is merely cut short keeps the rows present.
bool CheckPixelBytes(const char* format, uint64_t announced, uint64_t available);

}  // namespace image
