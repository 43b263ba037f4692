// The label format check over arbitrary formats, then the formatting of a
// random text or number through the formatting buffer with every format the
// check accepts. Input: a kind byte, the format up to the first zero byte,
// then the argument (the text, or the first eight bytes as a double).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "quillmoor/layer/filters/label.format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned kind = data[0] & 3u;  // 2 and 3: kinds no format fits
  const char* rest = reinterpret_cast<const char*>(data + 1);
  const size_t rest_size = size - 1;
  const void* zero = std::memchr(rest, 0, rest_size);
  const size_t format_size = zero ? static_cast<const char*>(zero) - rest : rest_size;
  const std::string format(rest, format_size);
  const std::string argument =
      format_size < rest_size ? std::string(rest + format_size + 1, rest_size - format_size - 1) : std::string();
  if (!VectorLayer::FormatFits(format.c_str(), kind)) return 0;
  if (kind > 1) __builtin_trap();
  std::string out;
  if (kind == VectorLayer::kTextFromBytes) {
    out = VectorLayer::FormatTextArgument(format.c_str(), argument.c_str());
  } else {
    double number = 0;
    std::memcpy(&number, argument.data(), argument.size() < sizeof number ? argument.size() : sizeof number);
    out = VectorLayer::FormatNumberArgument(format.c_str(), number);
  }
  if (out.size() > VectorLayer::kMaxFormattedText) __builtin_trap();
  return 0;
}
