#pragma once
// The buffer a received tile body is copied into, taken from a small shared
// store and given back to it when the buffer is reset or destroyed. A body
// is copied on the loading side and its request ends on the main thread:
// freeing it there made the allocator hand the pages back to the kernel (a
// change of the memory map every core has to see) and the next body fault
// them in again. Up to kKept buffers of at most kLargestKept bytes are kept.
//
// One owner at a time (moved, not copied); the store itself may be used from
// any thread. The bytes past the size asked for are unusable: address
// sanitizer builds report a read of them as a read past an allocation.
#include <cstddef>

namespace server {

class BodyBuffer {
 public:
  static constexpr size_t kKept = 8;
  static constexpr size_t kLargestKept = 256u << 10;

  BodyBuffer() = default;
  ~BodyBuffer() { reset(); }
  BodyBuffer(BodyBuffer&& o) noexcept : m_data(o.m_data), m_capacity(o.m_capacity) {
    o.m_data = nullptr;
    o.m_capacity = 0;
  }
  BodyBuffer& operator=(BodyBuffer&& o) noexcept;
  BodyBuffer(const BodyBuffer&) = delete;
  BodyBuffer& operator=(const BodyBuffer&) = delete;

  // Gives back what it held and takes a buffer of at least `size` bytes.
  unsigned char* take(size_t size);
  unsigned char* get() const { return m_data; }
  // Gives the buffer back to the store (or frees it when the store is full
  // or the buffer too large to keep).
  void reset();

  // Buffers the store holds now (tests).
  static size_t KeptCount();

 private:
  unsigned char* m_data = nullptr;
  size_t m_capacity = 0;
};

}  // namespace server
