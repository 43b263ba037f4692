#include "framework/pinwheel/platform/page/shared/layout/monospace.size.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace page::monospace {

namespace {

// The keywords' sizes in pixels, for text and for monospace text, as
// browsers give them at their default sizes of 16 and 13 px.
constexpr const char* kKeywords[] = {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large"};
constexpr int kTextSizes[] = {9, 10, 13, 16, 18, 24, 32};
constexpr int kMonospaceSizes[] = {9, 10, 12, 13, 16, 20, 26};

std::string Trimmed(const char* value) {
  std::string s = value ? value : "";
  const size_t a = s.find_first_not_of(" \t\n\r\f");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\n\r\f") - a + 1);
}

bool EndsWith(const std::string& s, const char* end) {
  const size_t n = std::strlen(end);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, end) == 0;
}

// How many times its parent's size a relative size is; 0 for another.
double Factor(const std::string& size) {
  if (strcasecmp(size.c_str(), "larger") == 0) return 1.2;
  if (strcasecmp(size.c_str(), "smaller") == 0) return 1 / 1.2;
  char* end = nullptr;
  const double n = std::strtod(size.c_str(), &end);
  if (end == size.c_str() || !std::isfinite(n) || n < 0) return 0;
  const std::string unit = end;
  if (unit == "%") return n / 100;
  if (strcasecmp(unit.c_str(), "em") == 0) return n;
  if (strcasecmp(unit.c_str(), "ex") == 0) return n / 2;
  return 0;
}

}  // namespace

std::pair<Sizing, int> SizeOf(const litehtml::element& el, int engine_size) {
  const litehtml::element::ptr parent = el.parent();
  const auto* parent_sized = parent ? dynamic_cast<const Sized*>(parent.get()) : nullptr;
  // The root's parent: the default size, as medium; an element of another
  // kind passes on the size it has, kept.
  Sizing from;
  if (parent && !parent_sized) {
    from.absolute = true;
    from.pixels = parent->get_font_size();
  }
  if (parent_sized) from = parent_sized->FontSizing();

  Sizing sizing = from;
  sizing.mono = strcasecmp(Trimmed(el.get_style_property("font-family", true, "")).c_str(), "monospace") == 0;
  const std::string own = Trimmed(el.get_style_property("font-size", false, nullptr));
  if (!own.empty() && strcasecmp(own.c_str(), "inherit") != 0) {
    sizing.keyword = -1;
    for (int k = 0; k < 7; ++k)
      if (strcasecmp(own.c_str(), kKeywords[k]) == 0) sizing.keyword = k;
    const double factor = Factor(own);
    if (sizing.keyword >= 0) {
      sizing.absolute = false;
    } else if (factor > 0) {
      sizing.pixels = from.pixels * factor;
    } else {
      sizing.absolute = true;
      sizing.pixels = engine_size;
    }
  }
  if (sizing.absolute) return {sizing, engine_size};
  if (sizing.keyword >= 0) {
    sizing.pixels = (sizing.mono ? kMonospaceSizes : kTextSizes)[sizing.keyword];
  } else if (sizing.mono != from.mono) {
    sizing.pixels *= sizing.mono ? 13.0 / 16 : 16.0 / 13;
  }
  // Text that neither is nor sits in monospace keeps the engine's size.
  if (!sizing.mono && !from.mono) return {sizing, engine_size};
  return {sizing, int(std::lround(std::min(sizing.pixels, 1e6)))};
}

}  // namespace page::monospace
