#pragma once
// A byte string that either refers to bytes someone else keeps or owns a
// copy of them (a counted block: released with release(), which frees it
// with mem::freev). It is a plain value: copies share the bytes, and only one
// of them may release an owned copy.
#include <cstdint>

namespace core {

struct static_buffer {
  unsigned char* data = nullptr;
  uint32_t length = 0;  // in bytes, a terminating zero included when there is one
  bool owned = false;

  // Without `copy`, `target` refers to `source`. With it, a null source or a
  // zero length leaves `target` as it was; otherwise `target` gets its own
  // copy, one zero byte longer when `terminate` is set and the last byte is
  // not zero already. An owned copy `target` held before is released.
  static void load(static_buffer& target, const void* source, uint32_t length, bool copy, bool terminate);
  // Frees an owned copy; the buffer is empty afterwards.
  void release();

  // Shorter strings first; strings of one length by their first differing
  // byte, read as a signed 8-bit value.
  bool operator<(const static_buffer& other) const;
};

}  // namespace core
