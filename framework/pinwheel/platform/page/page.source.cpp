/*
 * Makes the HTML to lay out from a response body: PageSource brings the bytes to UTF-8, replaces
 * NULs, then puts plain text, escaped, in a pre element and passes any other type through as
 * markup.
 */
#include "framework/pinwheel/platform/page/page.source.h"

#include <cctype>

namespace page {

namespace {

bool IsUtf8(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    // The lead byte's high bits give the number of continuation bytes: 0xC3 gives 1, 0xE2 gives 2,
    // and a stray 0x80 gives -1. A sequence cut off by the body's end fails too.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= n) return false;
    for (int k = 1; k <= extra; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

std::string Latin1ToUtf8(const std::string& s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // The top two bits go into the lead byte and the low six into the second: 0xE9 becomes 0xC3
      // 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string ReplaceNul(const std::string& s) {
  if (s.find('\0') == std::string::npos) return s;
  std::string out;
  out.reserve(s.size() + 16);
  for (char c : s) out += c ? std::string(1, c) : std::string("\xEF\xBF\xBD");
  return out;
}

bool IsPlainText(const std::string& content_type) {
  std::string type = content_type.substr(0, content_type.find(';'));
  std::string lower;
  for (char c : type)
    if (!std::isspace(static_cast<unsigned char>(c))) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "text/plain";
}

}  // namespace

std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  // A single pass over the input, so the '&' of an entity just written is not escaped again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string PageSource(const std::string& body, const std::string& content_type) {
  // NULs are replaced last: U+FFFD is written as three UTF-8 bytes, which the Latin-1 conversion
  // would encode a second time.
  const std::string text = ReplaceNul(IsUtf8(body) ? body : Latin1ToUtf8(body));
  if (IsPlainText(content_type)) return "<html><body><pre>" + EscapeHtml(text) + "</pre></body></html>";
  return text;
}

}  // namespace page
