#pragma once
// An opaque 8-byte value handed back to a callback on every call: a pointer,
// an integer or the bits of a double.
#include <cstdint>
#include <cstring>

namespace handle {

union Handle {
  void* ptr;
  uint64_t u64;
  uint32_t u32;
  double f64;

  Handle() : u64(0) {}
  static Handle FromPointer(void* p) { Handle h; h.ptr = p; return h; }
  static Handle FromInt(uint64_t v) { Handle h; h.u64 = v; return h; }
  static Handle FromDouble(double d) { Handle h; h.f64 = d; return h; }
};
static_assert(sizeof(Handle) == 8, "a handle is 8 bytes");

}  // namespace handle

namespace generic {

// Reinterprets the bytes of one trivially copyable value as another of the same size.
template <typename To, typename From>
inline To safe_cast(const From& from) {
  static_assert(sizeof(To) == sizeof(From), "safe_cast needs equal sizes");
  To to;
  std::memcpy(&to, &from, sizeof(To));
  return to;
}

}  // namespace generic
