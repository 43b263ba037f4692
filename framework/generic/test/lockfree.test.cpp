// The single-producer ring with its overflow queue.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "framework/generic/lockfree.h"

namespace {

typedef lockfree::SafeLockFree<uintptr_t, 64> Ring;

std::vector<uintptr_t> TakeAll(Ring& r) {
  std::vector<uintptr_t> out;
  uintptr_t v;
  while (r.take(v)) out.push_back(v);
  return out;
}

TEST(SafeLockFree, FullRingSpillsToTheOverflowInOrder) {
  Ring r;
  for (uintptr_t i = 1; i <= 64; ++i) EXPECT_TRUE(r.push(i)) << i;
  EXPECT_FALSE(r.push(65));
  EXPECT_EQ(r.count(), 64u);
  EXPECT_EQ(r.count_with_overflow(), 65u);
  EXPECT_FALSE(r.update());  // still full

  uintptr_t v = 0;
  ASSERT_TRUE(r.take(v));
  EXPECT_EQ(v, 1u);
  // The ring has room again, but 66 must not overtake 65.
  EXPECT_FALSE(r.push(66));
  EXPECT_TRUE(r.update());
  EXPECT_EQ(r.count(), 64u);
  EXPECT_EQ(r.count_with_overflow(), 65u);

  std::vector<uintptr_t> got = TakeAll(r);
  EXPECT_TRUE(r.update());
  for (uintptr_t x : TakeAll(r)) got.push_back(x);
  ASSERT_EQ(got.size(), 65u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i + 2);
  EXPECT_FALSE(r.take(v));
  EXPECT_FALSE(r.update());
  EXPECT_EQ(r.count_with_overflow(), 0u);
}

TEST(SafeLockFree, CountsWrapPast2To32) {
  Ring r;
  r.reset_counts_for_test(0xFFFFFFFFu - 2);
  uintptr_t next_in = 0, next_out = 0;
  // Fill past the wrap, drain part, refill: nothing lost or doubled.
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 50; ++i) r.push(next_in++);
    r.update();
    uintptr_t v;
    for (int i = 0; i < 30 && r.take(v); ++i) ASSERT_EQ(v, next_out++);
  }
  while (true) {
    r.update();
    std::vector<uintptr_t> rest = TakeAll(r);
    if (rest.empty()) break;
    for (uintptr_t v : rest) ASSERT_EQ(v, next_out++);
  }
  EXPECT_EQ(next_out, next_in);
}

// One producer, one consumer, a million items: strictly increasing on the
// consumer side. Run under ThreadSanitizer in CI.
TEST(SafeLockFree, TwoThreadStressKeepsOrder) {
  static constexpr uintptr_t kItems = 1000000;
  Ring r;
  std::thread consumer([&r] {
    uintptr_t expected = 1, v;
    while (expected <= kItems) {
      if (r.take(v)) {
        ASSERT_EQ(v, expected);
        ++expected;
      } else {
        std::this_thread::yield();
      }
    }
  });
  size_t spilled = 0;
  for (uintptr_t i = 1; i <= kItems; ++i) {
    r.update();
    if (!r.push(i)) ++spilled;
  }
  while (r.count_with_overflow() > 0) {
    r.update();
    std::this_thread::yield();
  }
  consumer.join();
  uintptr_t v;
  EXPECT_FALSE(r.take(v));
  RecordProperty("spilled", int(spilled));
}

}  // namespace
