/*
 * Keeps a heap block with a count of live elements and a capacity; push_back, write and insert
 * call set_capacity before they store past its end. Copying goes through assign, which overwrites
 * from the start with write and then corrects the count. clear, pop_back and erase only lower the
 * count, so the block stays for reuse. A reallocation invalidates pointers into the array, and
 * indices are not checked.
 */
#pragma once
// A growable array of plain values: elements move by byte copies and no
// constructor or destructor of T ever runs.
#include <cstring>
#include <type_traits>

#include "framework/core/system/memory.h"

namespace qm {

template <typename T>
class rawarray {
  static_assert(std::is_trivially_copyable_v<T>, "rawarray holds plain values only");

 public:
  rawarray() = default;
  rawarray(const rawarray& other) { assign(other.begin(), other.end()); }
  rawarray& operator=(const rawarray& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  ~rawarray() {
    if (m_items) mem::freev(m_items);
  }

  T* begin() { return m_items; }
  T* end() { return m_items + m_count; }
  const T* begin() const { return m_items; }
  const T* end() const { return m_items + m_count; }
  T& operator[](unsigned i) { return m_items[i]; }
  const T& operator[](unsigned i) const { return m_items[i]; }
  T& back() { return m_items[m_count - 1]; }
  unsigned size() const { return m_count; }
  unsigned capacity() const { return m_capacity; }
  bool empty() const { return m_count == 0; }
  T* data() { return m_items; }

  void clear() { m_count = 0; }
  void pop_back() { --m_count; }

  void set_capacity(unsigned newCapacity) {
    if (newCapacity == m_capacity) return;
    // Shrinking below the count drops the tail: with 5 elements, a capacity of 3 keeps the first
    // 3, and 0 leaves m_items null.
    if (m_count > newCapacity) m_count = newCapacity;
    T* grown = nullptr;
    if (newCapacity > 0) {
      grown = static_cast<T*>(mem::allocv(1, static_cast<uint32_t>(newCapacity * sizeof(T))));
      if (m_count) std::memcpy(static_cast<void*>(grown), m_items, m_count * sizeof(T));
    }
    if (m_items) mem::freev(m_items);
    m_items = grown;
    m_capacity = newCapacity;
  }

  void push_back(const T& v) {
    // Grows by about half the capacity to keep reallocations few: pushing from empty, the capacity
    // goes 1, 2, 4, 7, 11.
    if (m_capacity < m_count + 1) set_capacity(m_count + (m_capacity + 2) / 2);
    m_items[m_count++] = v;
  }

  // Copies [first, last) over the elements from pos, growing count to cover them.
  void write(unsigned pos, const T* first, const T* last) {
    unsigned n = static_cast<unsigned>(last - first);
    if (pos + n > m_count) {
      if (pos + n > m_capacity) set_capacity(pos + n);
      m_count = pos + n;
    }
    if (n) std::memmove(static_cast<void*>(m_items + pos), first, n * sizeof(T));
  }

  void assign(const T* first, const T* last) {
    unsigned n = static_cast<unsigned>(last - first);
    write(0, first, last);
    // write never lowers the count, so assigning 2 elements over 5 leaves it at 5 until this line
    // cuts it to 2.
    m_count = n;
  }

  void insert(unsigned pos, const T* first, const T* last) {
    unsigned n = static_cast<unsigned>(last - first);
    if (m_count + n > m_capacity) set_capacity(m_count + n);
    // The tail can overlap its new place, hence memmove; it must move before the gap is filled.
    std::memmove(static_cast<void*>(m_items + pos + n), m_items + pos, (m_count - pos) * sizeof(T));
    if (n) std::memcpy(static_cast<void*>(m_items + pos), first, n * sizeof(T));
    m_count += n;
  }

  void erase(unsigned pos, unsigned n) {
    std::memmove(static_cast<void*>(m_items + pos), m_items + pos + n, (m_count - pos - n) * sizeof(T));
    m_count -= n;
  }

 private:
  T* m_items = nullptr;
  unsigned m_count = 0;
  unsigned m_capacity = 0;
};

}  // namespace qm
