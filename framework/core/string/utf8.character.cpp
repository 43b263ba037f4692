/*
 * Takes the length from the lead byte, which also narrows the second byte's range; later bytes
 * need only be continuation bytes.
 */
#include "framework/core/string/utf8.character.h"

namespace core {

size_t Utf8Character(const unsigned char* p, size_t left) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // E0 9F BF would spell U+07FF, which fits in two bytes.
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length test comes first so p[1] is not read past the end.
  if (left < n || p[1] < low || p[1] > high) return 0;
  for (size_t k = 2; k < n; ++k)
    if ((p[k] & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace core
