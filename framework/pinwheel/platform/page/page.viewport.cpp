/*
 * Finds the layout width a page asks for in its viewport declaration, falling back to the desktop
 * width. ViewportWidth cuts the HTML before its body, parses what is left and has FindViewport
 * copy out the declaration's content, which ViewportContentWidth turns into pixels. Zero from that
 * step means no usable width. No state is kept between calls.
 */
#include "framework/pinwheel/platform/page/page.viewport.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace page {

namespace {

std::string Lower(std::string s) {
  // The cast matters for UTF-8 bytes above 127: as a negative char they would be undefined input
  // to tolower.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// A leading decimal number ("600", "1.5", "600px"), or NaN.
double LeadingNumber(const std::string& value) {
  // Refusing all but a digit or a dot first keeps out signs and words strtod would accept, such as
  // "-5", "inf" or "nan".
  if (value.empty() || !(std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '.')) return NAN;
  char* end = nullptr;
  const double v = std::strtod(value.c_str(), &end);
  // A lone "." converts nothing and "1e999" overflows to infinity; both become NaN.
  return end == value.c_str() || !std::isfinite(v) ? NAN : v;
}

const char* AttributeOf(const GumboElement& element, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&element.attributes, name);
  return a ? a->value : nullptr;
}

// The content of the first <meta name="viewport"> in document order.
bool FindViewport(const GumboNode* root, std::string* content) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    // Must come before v.element is read, since text and comment nodes hold another member of the
    // union.
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& e = node->v.element;
    if (e.tag == GUMBO_TAG_META) {
      const char* name = AttributeOf(e, "name");
      const char* value = AttributeOf(e, "content");
      // A viewport meta without a content attribute is passed over, and the walk goes on to later
      // ones.
      if (name && value && Lower(Trim(name)) == "viewport") {
        *content = value;
        return true;
      }
    }
    // Children pushed last first, so the walk goes in document order.
    for (unsigned i = e.children.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(e.children.data[i]));
  }
  return false;
}

}  // namespace

int ViewportContentWidth(const std::string& content, int device_width) {
  double width = NAN, scale = NAN;
  bool device = false;
  // Pairs are split by commas, semicolons or white space; "key = value".
  size_t i = 0;
  const std::string text = Lower(content);
  while (i < text.size()) {
    while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == ',' || text[i] == ';')) ++i;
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
      while (v < text.size() && text[v] != ',' && text[v] != ';' && !std::isspace(static_cast<unsigned char>(text[v]))) ++v;
      value = text.substr(k, v - k);
      k = v;
    }
    // Trailing separators leave k equal to i at the end of the text; the extra step ends the loop.
    i = k == i ? i + 1 : k;
    if (key == "width") {
      // Set anew at each width key, so the last one wins: "width=device-width, width=600" gives
      // 600.
      device = value == "device-width";
      width = device ? NAN : LeadingNumber(value);
    } else if (key == "initial-scale") {
      scale = LeadingNumber(value);
    }
  }
  if (device) return device_width;
  // The cap at 1e6 comes before rounding so the result fits an int: 1e9 becomes 1e6, then 10000.
  // Likewise a scale of 0.5 on a 360 pixel view gives 720.
  if (std::isfinite(width) && width > 0)
    return std::clamp(int(std::lround(std::min(width, 1e6))), kMinViewportWidth, kMaxViewportWidth);
  // A scale alone sets the width the view shows at that scale.
  if (std::isfinite(scale) && scale > 0)
    return std::clamp(int(std::lround(std::min(device_width / scale, 1e6))), kMinViewportWidth, kMaxViewportWidth);
  return 0;
}

int ViewportWidth(const std::string& html, int device_width) {
  // The declaration lives in the head: the parse stops where the body starts.
  std::string head = html;
  // Lowering works byte by byte, so an offset found here is valid in head too. Only the first 1
  // MiB is searched; without a match there, the whole page is parsed.
  const std::string lower = Lower(html.substr(0, std::min<size_t>(html.size(), 1 << 20)));
  const size_t body = lower.find("<body");
  if (body != std::string::npos) head.resize(body);
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, head.data(), head.size());
  if (!output) return kDesktopWidth;
  std::string content;
  const bool found = FindViewport(output->root, &content);
  // The content was copied into a string, so the tree can go before it is read.
  gumbo_destroy_output(&options, output);
  const int width = found ? ViewportContentWidth(content, device_width) : 0;
  return width > 0 ? width : kDesktopWidth;
}

}  // namespace page
