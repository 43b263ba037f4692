#include "framework/pinwheel/platform/page/shared/page.viewport.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace page {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The leading decimal number of a value ("600", "1.5", "2e3", "600px"), or
// NaN when it starts with none. Only digits, one point and an exponent are
// read: strtod would also take "0x2710" as hexadecimal and "inf" as a
// number. A number past a double's range is read as its limit (0 or
// infinity), to be clamped like any other.
double LeadingNumber(const std::string& value) {
  size_t n = 0;
  const auto digits = [&] {
    const size_t from = n;
    while (n < value.size() && std::isdigit(static_cast<unsigned char>(value[n]))) ++n;
    return n - from;
  };
  size_t mantissa = digits();
  if (n < value.size() && value[n] == '.') {
    ++n;
    mantissa += digits();
  }
  if (mantissa == 0) return NAN;
  bool tiny = false;
  if (n < value.size() && (value[n] == 'e' || value[n] == 'E')) {
    const size_t mark = n++;
    tiny = n < value.size() && value[n] == '-';
    if (n < value.size() && (value[n] == '+' || value[n] == '-')) ++n;
    if (digits() == 0) n = mark;  // "2em": the number is 2
  }
  double v = NAN;
  const std::from_chars_result r = std::from_chars(value.data(), value.data() + n, v);
  if (r.ec == std::errc::result_out_of_range) return tiny ? 0 : HUGE_VAL;
  return r.ec == std::errc() ? v : NAN;
}

}  // namespace

int MinLayoutWidth(int device_width) {
  const double shown = std::ceil(device_width / kMaxViewportScale);
  return int(std::clamp(shown, double(kMinViewportWidth), double(kMaxViewportWidth)));
}

int ViewportContentWidth(const std::string& content, int device_width) {
  double width = NAN, scale = NAN;
  bool device = false;
  // Pairs are split by commas, semicolons or white space; "key = value".
  size_t i = 0;
  const std::string text = Lower(content);
  while (i < text.size()) {
    while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == ',' || text[i] == ';'))
      ++i;
    size_t k = i;
    while (k < text.size() && text[k] != '=' && text[k] != ',' && text[k] != ';' &&
           !std::isspace(static_cast<unsigned char>(text[k])))
      ++k;
    const std::string key = text.substr(i, k - i);
    while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
    std::string value;
    if (k < text.size() && text[k] == '=') {
      ++k;
      while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
      size_t v = k;
      while (v < text.size() && text[v] != ',' && text[v] != ';' && !std::isspace(static_cast<unsigned char>(text[v])))
        ++v;
      value = text.substr(k, v - k);
      k = v;
    }
    i = k == i ? i + 1 : k;
    if (key == "width") {
      device = value == "device-width";
      width = device ? NAN : LeadingNumber(value);
    } else if (key == "initial-scale") {
      scale = LeadingNumber(value);
    }
  }
  if (device) return device_width;
  const int narrowest = MinLayoutWidth(device_width);
  if (std::isfinite(width) || width == HUGE_VAL)
    return int(std::lround(std::clamp(width, double(narrowest), double(kMaxViewportWidth))));
  // A scale alone sets the width the view shows at that scale.
  if (!std::isnan(scale)) {
    const double shown = device_width / std::clamp(scale, kMinViewportScale, kMaxViewportScale);
    return std::clamp(int(std::lround(shown)), narrowest, kMaxViewportWidth);
  }
  return 0;
}

int LayoutWidth(const std::string& content, int device_width) {
  const int width = content.empty() ? 0 : ViewportContentWidth(content, device_width);
  return width > 0 ? width : kDesktopWidth;
}

}  // namespace page
