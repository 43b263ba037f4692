#pragma once
// The 16-byte identifier in the layout of a UUID, its text form and the
// scriptable class qmUUID that holds one for scripts.
#include <cstdint>

#include "framework/core/api/qmclass.h"

// Bytes in text order (the first two hex digits are byte 0, no reordering).
// Ordered as four 32-bit little-endian words, first word first.
struct QMID {
  uint8_t bytes[16];

  bool operator<(const QMID& other) const;
  bool operator==(const QMID& other) const;
  bool operator!=(const QMID& other) const { return !(*this == other); }
};
static_assert(sizeof(QMID) == 16, "a QMID is 16 bytes");

namespace core {

// 0-15 for a hexadecimal digit, -1 for anything else.
int from_hex(char ch);

// Parses 8-4-4-4-12 hex digits with any one separator character between the
// groups, optionally in braces (36 or 38 characters). Returns 0 on success,
// 1 for a null id, 2 for a null text, 3 for a bad length, brace or digit;
// bytes converted before a bad digit stay stored.
int QMID_from_string(QMID* id, const char* text);

class qmUUID : public qmClass {
 public:
  static unsigned classTag;
  static void registerAPI();

  qmUUID() : qmClass(classTag), id() {}

  // The argument must point at 16 bytes: binary identifiers may hold zero
  // bytes, so the length cannot be taken from the text.
  bool set_bin(qmAPIContext* ctx, const char* bytes);
  bool set_txt(qmAPIContext* ctx, const char* text);
  bool get_bin(qmAPIContext* ctx);
  bool get_txt(qmAPIContext* ctx);
  bool generate(qmAPIContext* ctx);

  QMID id;
};

}  // namespace core
