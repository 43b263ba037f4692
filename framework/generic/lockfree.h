#pragma once
// Hands items from exactly one producer thread to exactly one consumer
// thread without a lock: a ring of N slots plus an overflow queue that only
// the producer touches, so a push never fails and never blocks.
//
// Each count has one writer. The producer publishes a slot with a release
// store of the write count and the consumer reads the write count with an
// acquire load before the slot; the read count is published the same way
// after the slot has been read, so the producer never overwrites a slot
// still being read. Counts wrap around 2^32; N must be a power of two.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "framework/generic/containers.h"

namespace lockfree {

template <typename T, uint32_t N = 64>
class SafeLockFree {
  static_assert(N > 0 && (N & (N - 1)) == 0, "N must be a power of two");

 public:
  SafeLockFree() : m_write(0), m_read(0) {}
  SafeLockFree(const SafeLockFree&) = delete;
  SafeLockFree& operator=(const SafeLockFree&) = delete;

  // Producer. True when the item went straight into the ring, false when it
  // waits in the overflow (nothing overtakes an item waiting there).
  bool push(const T& item) {
    if (m_overflow.empty() && store(item)) return true;
    m_overflow.push(item);
    return false;
  }

  // Producer. Moves waiting items into the ring while it has room; true when
  // at least one moved.
  bool update() {
    bool moved = false;
    while (!m_overflow.empty() && store(m_overflow.front())) {
      m_overflow.pop();
      moved = true;
    }
    return moved;
  }

  // Consumer. Takes the oldest item of the ring.
  bool take(T& item) {
    uint32_t r = m_read.load(std::memory_order_relaxed);
    if (r == m_write.load(std::memory_order_acquire)) return false;
    item = m_slots[r & (N - 1)];
    m_read.store(r + 1, std::memory_order_release);
    return true;
  }

  // Either side: items in the ring (not counting the overflow).
  uint32_t count() const { return m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire); }
  // Producer: items in the ring plus those waiting in the overflow.
  size_t count_with_overflow() const { return count() + m_overflow.size(); }
  // Producer: items waiting in the overflow.
  size_t overflow_count() const { return m_overflow.size(); }

  // Tests only, on an empty ring with no other thread using it: starts both
  // counts at c, to exercise the wrap past 2^32.
  void reset_counts_for_test(uint32_t c) {
    m_write.store(c, std::memory_order_relaxed);
    m_read.store(c, std::memory_order_relaxed);
  }

 private:
  // Stores into the ring when it is not full.
  bool store(const T& item) {
    uint32_t w = m_write.load(std::memory_order_relaxed);
    if (w - m_read.load(std::memory_order_acquire) >= N) return false;
    m_slots[w & (N - 1)] = item;
    m_write.store(w + 1, std::memory_order_release);
    return true;
  }

  T m_slots[N];
  std::atomic<uint32_t> m_write;  // items ever stored; producer writes
  std::atomic<uint32_t> m_read;   // items ever taken; consumer writes
  qm::queue<T> m_overflow;        // producer only
};

}  // namespace lockfree
