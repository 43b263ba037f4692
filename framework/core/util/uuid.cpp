/*
 * Sixteen raw bytes serve as an identifier that can be compared, ordered and parsed from text.
 * Scripts reach it through qmUUID, whose registerAPI() must run before objects are made, since the
 * constructor passes classTag on to its base.
 */
#include "framework/core/util/uuid.h"

#include <cstring>

#include "framework/core/api/context.h"
#include "framework/core/system/memory.h"

namespace {

// Assembles the word byte by byte, so the result does not depend on the machine's byte order or on
// alignment.
uint32_t Word(const QMID& id, int i) {
  const uint8_t* b = id.bytes + 4 * i;
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

}  // namespace

// This is not memcmp order: bytes 00 01 00 00 form 256 and 02 00 00 00 form 2, so the second sorts
// first.
bool QMID::operator<(const QMID& other) const {
  for (int i = 0; i < 4; ++i) {
    uint32_t a = Word(*this, i), b = Word(other, i);
    if (a != b) return a < b;
  }
  return false;
}

bool QMID::operator==(const QMID& other) const { return std::memcmp(bytes, other.bytes, 16) == 0; }

namespace core {

int from_hex(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// The length check comes first and guarantees that the fixed group walk stays inside the text: 32
// digits and 4 separators make 36 characters, and braces add 2.
int QMID_from_string(QMID* id, const char* text) {
  if (!id) return 1;
  if (!text) return 2;
  size_t length = std::strlen(text);
  if (length == 38) {
    if (text[0] != '{' || text[37] != '}') return 3;
    ++text;
  } else if (length != 36) {
    return 3;
  }
  static const int kGroups[5] = {4, 2, 2, 2, 6};
  int byte = 0;
  for (int g = 0; g < 5; ++g) {
    for (int i = 0; i < kGroups[g]; ++i) {
      int hi = from_hex(text[0]);
      int lo = hi < 0 ? -1 : from_hex(text[1]);
      if (hi < 0 || lo < 0) return 3;
      // The first digit is the high half: "4f" becomes 4 << 4 | 15, which is 79.
      id->bytes[byte++] = static_cast<uint8_t>(hi << 4 | lo);
      text += 2;
    }
    ++text;  // the separator, whatever it is
  }
  return 0;
}

unsigned qmUUID::classTag = 0;

namespace {
qmClass* qmUUID_alloc() { return mem::pool_new<qmUUID>(); }
}  // namespace

bool qmUUID::set_bin(qmAPIContext*, const char* bytes) {
  // A null argument leaves the stored id as it was, and the call still reports success.
  if (bytes) std::memcpy(id.bytes, bytes, 16);
  return true;
}

bool qmUUID::set_txt(qmAPIContext*, const char* text) {
  QMID_from_string(&id, text);  // a text that does not parse is ignored
  return true;
}

bool qmUUID::get_bin(qmAPIContext* ctx) { return ctx->setStringDataResult(id.bytes, 16); }

bool qmUUID::get_txt(qmAPIContext* ctx) { return ctx->setError("Not implemented"); }

bool qmUUID::generate(qmAPIContext*) { return true; }

void qmUUID::registerAPI() {
  classTag = APIManager::registerClass("qmUUID", &qmUUID_alloc);
  QM_METHOD(qmUUID, set_bin, qmReturnNone, nullptr, "");
  QM_METHOD(qmUUID, set_txt, qmReturnNone, nullptr, "");
  QM_METHOD(qmUUID, get_bin, qmReturnNone, nullptr, "");
  QM_METHOD(qmUUID, get_txt, qmReturnNone, nullptr, "");
  QM_METHOD(qmUUID, generate, qmReturnNone, nullptr, "");
}

}  // namespace core
