#include "quillmoor/layer/filters/label.format.h"

#include <cstdio>
#include <cstring>

namespace VectorLayer {

namespace {

// The formatting buffer: 1,023 usable bytes, so 1,022 characters and a zero.
constexpr size_t kFormatLimit = kMaxFormattedText + 1;

bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips a run of digits; false when it says more than the buffer holds
// (the C library would allocate that much for a width or precision).
bool SkipCount(const char*& p) {
  unsigned long value = 0;
  while (IsDigit(*p)) {
    value = value * 10 + static_cast<unsigned long>(*p - '0');
    if (value > kMaxFormattedText) return false;
    ++p;
  }
  return true;
}

}  // namespace

bool FormatFits(const char* format, unsigned kind) {
  if (!format || (kind != kTextFromBytes && kind != kTextFromNumber)) return false;
  unsigned conversions = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (IsFlag(*p)) ++p;
    if (!SkipCount(p)) return false;
    if (*p == '.') {
      ++p;
      if (!SkipCount(p)) return false;
    }
    if (kind == kTextFromNumber && *p == 'l') ++p;
    const char c = *p;
    const bool fits = kind == kTextFromBytes ? c == 's' : (c != 0 && std::strchr("fFeEgGaA", c) != nullptr);
    if (!fits) return false;  // "*", "n", a length modifier, another kind or the end
    ++conversions;
  }
  return conversions == 1;
}

qm::string FormatTextArgument(const char* format, const char* text) {
  char buffer[kFormatLimit];
  const int n = std::snprintf(buffer, sizeof buffer, format, text);
  return n < 0 ? qm::string() : qm::string(buffer);
}

qm::string FormatNumberArgument(const char* format, double number) {
  char buffer[kFormatLimit];
  const int n = std::snprintf(buffer, sizeof buffer, format, number);
  return n < 0 ? qm::string() : qm::string(buffer);
}

}  // namespace VectorLayer
