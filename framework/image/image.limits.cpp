#include "framework/image/image.limits.h"

#include "framework/core/debug/log.h"
#include "framework/image/image.h"

namespace image {

namespace {
// How many times more pixel bytes than the file holds a header may announce:
// generous for cut files, but a 54-byte header cannot ask for gigabytes.
constexpr uint64_t kMaxShortfall = 16;
constexpr uint64_t kSlack = 1 << 16;
}  // namespace

bool CheckDimension(const char* format, const char* field, int64_t value) {
  if (value >= 1 && value <= kMaxDimension) return true;
  debug::LogError("image", "%s: expected a %s from 1 to %u, found %lld\n", format, field, kMaxDimension,
                  static_cast<long long>(value));
  return false;
}

bool CheckPixelBytes(const char* format, uint64_t announced, uint64_t available) {
  if (announced <= available * kMaxShortfall + kSlack) return true;
  debug::LogError("image", "%s: expected pixel data near the %llu bytes the header announces, found %llu\n", format,
                  static_cast<unsigned long long>(announced), static_cast<unsigned long long>(available));
  return false;
}

}  // namespace image
