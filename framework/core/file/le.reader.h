#pragma once
// A bounded little-endian reader over a byte block it does not own: the one
// reader of the binary parsers (GPC records, EIF tiles, terrain payloads,
// packs). Every read checks the bytes left first and fails, reading nothing
// and leaving the position, when too few remain; nothing reads past the end.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace core {

class LEReader {
 public:
  LEReader(const void* data, size_t size) : m_data(static_cast<const unsigned char*>(data)), m_size(size) {}

  size_t remaining() const { return m_size - m_pos; }
  size_t position() const { return m_pos; }
  // The byte at the current position (valid while remaining() > 0).
  const unsigned char* cursor() const { return m_data + m_pos; }

  bool U8(uint8_t* v) { return Take(v, 1); }
  bool U16(uint16_t* v) {
    unsigned char b[2];
    if (!Take(b, 2)) return false;
    *v = uint16_t(b[0] | (b[1] << 8));
    return true;
  }
  bool U32(uint32_t* v) {
    unsigned char b[4];
    if (!Take(b, 4)) return false;
    *v = Le32(b);
    return true;
  }
  bool I32(int32_t* v) { return Bits(v); }
  bool F32(float* v) { return Bits(v); }
  bool F64(double* d) {
    unsigned char b[8];
    if (!Take(b, 8)) return false;
    uint64_t v = uint64_t(Le32(b)) | (uint64_t(Le32(b + 4)) << 32);
    std::memcpy(d, &v, 8);
    return true;
  }
  bool Bytes(void* out, size_t count) { return Take(out, count); }
  bool Skip(size_t count) {
    if (remaining() < count) return false;
    m_pos += count;
    return true;
  }

  static uint32_t Le32(const unsigned char* b) {
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  }

 private:
  bool Take(void* out, size_t count) {
    if (remaining() < count) return false;
    if (count) std::memcpy(out, m_data + m_pos, count);
    m_pos += count;
    return true;
  }
  // A 32-bit value reinterpreted as T (int32 or float).
  template <typename T>
  bool Bits(T* v) {
    static_assert(sizeof(T) == 4, "32-bit values only");
    uint32_t u;
    if (!U32(&u)) return false;
    std::memcpy(v, &u, 4);
    return true;
  }

  const unsigned char* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

}  // namespace core
