#include "framework/core/string/escaped.line.h"

#include <cstdio>

#include "framework/core/string/utf8.character.h"

namespace core {

namespace {

// The code point of a well-formed UTF-8 character of `length` bytes.
unsigned CodePoint(const unsigned char* p, size_t length) {
  if (length == 2) return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
  if (length == 3) return (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
  return (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
}

// Characters a terminal shows as nothing or uses to reorder or break the
// line: the zero-width marks and the directional marks, embeddings,
// overrides and isolates, the line and paragraph separators, the byte-order
// mark. Printed, they would make a line read as another.
bool Invisible(unsigned c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 ||
         c == 0x2029 || c == 0xFEFF;
}

}  // namespace

qm::string EscapedLine(const qm::string& text) {
  static const char kHex[] = "0123456789abcdef";
  qm::string out;
  out.reserve(text.size());
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = bytes[i];
    if (c >= 0x80) {
      // Kept but for U+0080 to U+009F, the C1 controls.
      const size_t length = Utf8Character(bytes + i, text.size() - i);
      if (length > 1 && !(c == 0xC2 && bytes[i + 1] < 0xA0)) {
        const unsigned code = CodePoint(bytes + i, length);
        if (Invisible(code)) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", code);
          out += escaped;
        } else {
          out.append(text, i, length);
        }
        i += length;
        continue;
      }
    }
    ++i;
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += char(c);
        }
    }
  }
  return out;
}

}  // namespace core
