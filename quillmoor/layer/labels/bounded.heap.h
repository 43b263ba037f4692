#pragma once
// A bounded sorted array: it keeps the best `limit` entries in order, the
// worst falling off when a better one comes in. Entries equal to one held
// go after it. Used for the layers' label candidates; main thread only.
#include <cstdint>
#include <cstring>

#include "framework/core/system/memory.h"
#include "interfaces/labeler.h"

namespace VectorLayer {

// `Before(a, b)`: whether a sorts before b.
template <typename T, typename Before>
class heap {
 public:
  heap() = default;
  ~heap() { mem::free(m_entries); }
  heap(const heap&) = delete;
  heap& operator=(const heap&) = delete;
  heap(heap&& o) noexcept : m_entries(o.m_entries), m_count(o.m_count), m_limit(o.m_limit), m_capacity(o.m_capacity) {
    o.m_entries = nullptr;
    o.m_count = o.m_limit = o.m_capacity = 0;
  }

  // The limit; room is made anew (and the entries dropped) only when it
  // grows past what was made; a smaller limit also cuts the count.
  void setsize(uint32_t limit) {
    m_limit = limit;
    if (m_capacity < limit || !m_entries) {
      mem::free(m_entries);
      m_entries = static_cast<T*>(mem::alloc(sizeof(T) * (size_t(limit) + 1)));
      m_capacity = limit;
      m_count = 0;
    }
    if (m_count > m_limit) m_count = m_limit;
  }
  // Puts the entry after every entry not after it and cuts to the limit.
  // Returns whether the heap was full before.
  bool insert(const T& entry) {
    const bool was_full = m_count >= m_limit;
    if (!m_entries) return was_full;
    uint32_t at = 0;
    while (at < m_count && !Before()(entry, m_entries[at])) ++at;
    if (at >= m_limit) return was_full;  // worse than every kept entry
    std::memmove(static_cast<void*>(m_entries + at + 1), m_entries + at, sizeof(T) * (m_count - at));
    m_entries[at] = entry;
    if (m_count < m_limit) ++m_count;
    return was_full;
  }
  void clear() { m_count = 0; }

  uint32_t count() const { return m_count; }
  uint32_t limit() const { return m_limit; }
  const T& operator[](uint32_t i) const { return m_entries[i]; }
  const T* begin() const { return m_entries; }
  const T* end() const { return m_entries + m_count; }

 private:
  T* m_entries = nullptr;  // room for capacity + 1
  uint32_t m_count = 0, m_limit = 0, m_capacity = 0;
};

// Point labels: ascending by first key, second key, then the feature's
// address read as 32 bits (equal ranks fall to it).
struct PointLabelBefore {
  bool operator()(const BasePointLabel& a, const BasePointLabel& b) const {
    if (a.key1 != b.key1) return a.key1 < b.key1;
    if (a.key2 != b.key2) return a.key2 < b.key2;
    return uint32_t(reinterpret_cast<uintptr_t>(a.feature)) < uint32_t(reinterpret_cast<uintptr_t>(b.feature));
  }
};

typedef heap<BasePointLabel, PointLabelBefore> PointLabelHeap;

}  // namespace VectorLayer
