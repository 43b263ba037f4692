// Byte strings that refer to bytes or own a copy, and their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/system/memory.h"
#include "framework/core/util/static.buffer.h"

using core::static_buffer;

namespace {

// Built from the length, not up to a zero, so an added terminator counts in the comparisons: "abc"
// with its zero compares as four bytes.
std::string Bytes(const static_buffer& b) { return std::string(reinterpret_cast<const char*>(b.data), b.length); }

TEST(StaticBuffer, LoadRefersCopiesAndTerminates) {
  const char text[] = {'a', 'b', 'c'};
  const char zeroEnded[] = {'x', 0};
  static_buffer b;
  static_buffer::load(b, text, 3, false, true);  // refers, whatever `terminate` says
  EXPECT_EQ(b.data, reinterpret_cast<const unsigned char*>(text));
  EXPECT_FALSE(b.owned);

  struct Case {
    const char* name;
    const void* source;
    uint32_t length;
    bool terminate;
    std::string stored;
  } cases[] = {
      {"a copy", text, 3, false, "abc"},
      {"a copy with a zero added", text, 3, true, std::string("abc\0", 4)},
      {"a zero already there is not doubled", zeroEnded, 2, true, std::string("x\0", 2)},
  };
  for (const Case& c : cases) {
    static_buffer::load(b, c.source, c.length, true, c.terminate);
    EXPECT_TRUE(b.owned) << c.name;
    EXPECT_NE(b.data, c.source) << c.name;
    EXPECT_EQ(Bytes(b), c.stored) << c.name;
    EXPECT_EQ(mem::countv(b.data), c.stored.size()) << c.name;  // a counted block
  }
  // Nothing to copy: the buffer keeps what it had.
  static_buffer::load(b, nullptr, 5, true, true);
  // Both refused loads leave the result of the last table case, the two bytes "x" and zero, which
  // the next check relies on.
  static_buffer::load(b, text, 0, true, true);
  EXPECT_EQ(Bytes(b), std::string("x\0", 2));
  b.release();
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.length, 0u);
  b.release();  // twice is harmless
}

// Length decides first, so "z" sorts before "aa". Within one length bytes compare as signed: 0x80
// is -128, 0xff is -1, 0x01 is 1 and 'a' is 97, which gives the order of the list below.
TEST(StaticBuffer, ShorterFirstThenSignedBytes) {
  // The literals are split because 'a' is a hex digit and would otherwise be read as part of the
  // escape.
  const std::vector<std::string> sorted = {"", "z", "\x80" "a", "\xff" "a", "\x01" "a", "aa", "ab", "aaa"};
  std::vector<static_buffer> items(sorted.size());
  // These buffers only refer to the strings in `sorted`, which therefore has to stay unchanged
  // while they are in use.
  for (size_t i = 0; i < sorted.size(); ++i)
    static_buffer::load(items[i], sorted[i].data(), static_cast<uint32_t>(sorted[i].size()), false, false);
  // Starts in reverse order, so a sort that moved nothing would fail the loop below.
  std::vector<static_buffer> shuffled(items.rbegin(), items.rend());
  std::sort(shuffled.begin(), shuffled.end());
  for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(Bytes(shuffled[i]), sorted[i]) << i;
  EXPECT_FALSE(items[6] < items[6]);  // equal strings order neither way
}

}  // namespace
