/*
 * Passes values between threads without a lock: push and pop each advance one counter and check
 * the other's.
 */
#pragma once
// A bounded ring with one producer thread and one consumer thread.
#include <atomic>
#include <cstddef>

namespace http {

template <typename T, size_t N>
class BufferRing {
 public:
  bool push(const T& value) {
    size_t w = m_write.load(std::memory_order_relaxed);
    // The counters run on past N: with N = 4, w = 6 and m_read = 2 mean full.
    if (w - m_read.load(std::memory_order_acquire) >= N) return false;
    m_items[w % N] = value;
    // Stored after the item, so pop never reads an unwritten slot.
    m_write.store(w + 1, std::memory_order_release);
    return true;
  }
  bool pop(T& value) {
    size_t r = m_read.load(std::memory_order_relaxed);
    if (r == m_write.load(std::memory_order_acquire)) return false;
    value = m_items[r % N];
    // Advanced after the copy, or push could overwrite the slot mid-read.
    m_read.store(r + 1, std::memory_order_release);
    return true;
  }

 private:
  T m_items[N] = {};
  std::atomic<size_t> m_write{0};
  std::atomic<size_t> m_read{0};
};

}  // namespace http
