// Identifiers, their text form and qmUUID.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/core.h"
#include "framework/core/util/uuid.h"

namespace {

// Gives all 16 bytes one value; with 0x5a, a byte the parser did not write can be told from one it
// did.
QMID Filled(uint8_t v) {
  QMID id;
  std::memset(id.bytes, v, 16);
  return id;
}

// The bytes in the order their digit pairs stand in the text, with no group swapped: the first
// group 00112233 is stored as 00 11 22 33.
const uint8_t kOrdered[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                              0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

TEST(Uuid, ParseTable) {
  struct Case {
    const char* text;
    int result;
  } good[] = {
      {"00112233-4455-6677-8899-aabbccddeeff", 0},
      {"00112233-4455-6677-8899-AABBCCDDEEFF", 0},
      {"{00112233-4455-6677-8899-aabbccddeeff}", 0},
      {"00112233x4455_6677 8899:aabbccddeeff", 0},  // any separator character
  };
  for (const Case& c : good) {
    QMID id = Filled(0x5a);
    EXPECT_EQ(core::QMID_from_string(&id, c.text), c.result) << c.text;
    EXPECT_EQ(std::memcmp(id.bytes, kOrdered, 16), 0) << c.text;
  }

  const char* untouched[] = {
      "00112233-4455-6677-8899-aabbccddeeff0",   // 37
      "x00112233-4455-6677-8899-aabbccddeeffx",  // 38 without braces
      "{00112233-4455-6677-8899-aabbccddeeff)",  // 38, closing brace missing
      "",
  };
  for (const char* text : untouched) {
    // The length and the braces must be checked before anything is stored, as a refused text
    // leaves the identifier as it was.
    QMID id = Filled(0x5a);
    EXPECT_EQ(core::QMID_from_string(&id, text), 3) << text;
    EXPECT_EQ(id, Filled(0x5a)) << text;
  }

  QMID id = Filled(0x5a);
  // The bad digit is in the sixth pair, "g5", so bytes 0 to 4 are already written when parsing
  // stops. After result 3 a caller cannot count on the old value.
  EXPECT_EQ(core::QMID_from_string(&id, "00112233-44g5-6677-8899-aabbccddeeff"), 3);
  EXPECT_EQ(std::memcmp(id.bytes, kOrdered, 4), 0);  // bytes before the bad digit are stored
  EXPECT_EQ(id.bytes[4], 0x44);
  EXPECT_EQ(id.bytes[5], 0x5a);

  EXPECT_EQ(core::QMID_from_string(nullptr, "x"), 1);
  EXPECT_EQ(core::QMID_from_string(&id, nullptr), 2);
  EXPECT_EQ(core::from_hex('f'), 15);
  EXPECT_EQ(core::from_hex('G'), -1);
}

// With the lowest byte first, a's first word is 0x000000ff and b's is 0x01000000, so a is the
// smaller; a plain byte comparison would put b first.
TEST(Uuid, OrderReadsLittleEndianWords) {
  QMID a = Filled(0), b = Filled(0);
  a.bytes[0] = 0xff;
  b.bytes[3] = 0x01;  // the most significant byte of the first word
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  QMID c = Filled(0), d = Filled(0);
  c.bytes[4] = 0xff;   // second word
  d.bytes[0] = 0x01;   // first word decides
  EXPECT_TRUE(c < d);
  EXPECT_FALSE(a < a);
}

// Copies the context's current result, asking for its size first. The string is built by length,
// so zero bytes inside the result are kept.
std::string Bytes(qmHandle ctx) {
  unsigned n = qmGetbsize(ctx, ctx, QM_ATTR_RESULT);
  std::string s(n, '?');
  qmGetb(ctx, ctx, QM_ATTR_RESULT, n, &s[0]);
  return s;
}

TEST(QmUuid, ThroughTheCInterface) {
  // These numbers are the method numbers passed to qmSend, counted from 1 to 5, so their order
  // matters.
  enum { kSetBin = 1, kSetTxt, kGetBin, kGetTxt, kGenerate };
  core::Initialize();
  qmHandle ctx = qmCreateContext();
  qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", 9u);
  qmHandle uuid = qmGeti(ctx, ctx, QM_ATTR_RESULT);
  ASSERT_EQ(qmGetObjectClass(ctx, uuid), 9u);

  qmSend(ctx, uuid, kGetBin, "");
  EXPECT_EQ(Bytes(ctx), std::string(16, '\0'));  // a fresh object is all zero

  qmSend(ctx, uuid, kSetTxt, "*", "{00112233-4455-6677-8899-aabbccddeeff}");
  qmSend(ctx, uuid, kSetTxt, "*", "not an id");  // ignored, no error
  EXPECT_FALSE(qmGetError(ctx));
  // Sent to an object that already holds an identifier, this leaves it alone: the bytes read next
  // are still those of the text set before.
  qmSend(ctx, uuid, kGenerate, "");
  qmSend(ctx, uuid, kGetBin, "");
  EXPECT_EQ(Bytes(ctx), std::string(reinterpret_cast<const char*>(kOrdered), 16));

  // The pointer goes in without a length, and the second byte is already 0, so the method must
  // take 16 bytes and not stop as a C string would.
  char binary[16] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0};  // zero bytes included
  qmSend(ctx, uuid, kSetBin, "*", binary);
  qmSend(ctx, uuid, kGetBin, "");
  EXPECT_EQ(Bytes(ctx), std::string(binary, 16));

  qmSend(ctx, uuid, kGetTxt, "");
  EXPECT_TRUE(qmGetError(ctx));
}

}  // namespace
