#include "framework/core/string/escaped.line.h"

#include "framework/core/string/utf8.character.h"

namespace core {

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
        out.append(text, i, length);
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
