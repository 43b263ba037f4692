#pragma once
// Reads unsigned fields of 1 to 32 bits from a bit stream packed least
// significant bit first: bit k is bit (k mod 32) of little-endian word k / 32.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bit {

// The stream may be unaligned and its length need not be a whole number of
// words: bytes beyond `size` read as zero, so the packer never reads past
// its input.
class packer {
 public:
  packer(const void* data, size_t size)
      : m_data(static_cast<const uint8_t*>(data)), m_size(size), m_word(0), m_pos(0), m_current(load(0)) {}

  // The next n bits (1 <= n <= 32), the first of them least significant.
  uint32_t extract(int n) {
    int r = 32 - m_pos;
    uint32_t result;
    if (n > r) {
      result = m_current >> m_pos;
      next_word();
      result |= (m_current & mask(n - r)) << r;
      m_pos = n - r;
    } else {
      result = (m_current >> m_pos) & mask(n);
      m_pos += n;
      if (m_pos == 32) {
        next_word();
        m_pos = 0;
      }
    }
    return result;
  }

  // Bits consumed so far.
  uint64_t position() const { return uint64_t(m_word) * 32 + uint64_t(m_pos); }

 private:
  static uint32_t mask(int n) { return n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1u); }

  // Little-endian word i of the stream, zero-padded at the end.
  uint32_t load(size_t i) const {
    size_t offset = i * 4;
    if (offset >= m_size) return 0;
    uint8_t b[4] = {0, 0, 0, 0};
    std::memcpy(b, m_data + offset, m_size - offset < 4 ? m_size - offset : 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  void next_word() { m_current = load(++m_word); }

  const uint8_t* m_data;
  size_t m_size;
  size_t m_word;
  int m_pos;
  uint32_t m_current;
};

// Bytes a stream must hold for `count` fields of `bits` bits: packed one
// after another (stride 0), or each starting `stride` bits after the
// previous one.
inline uint64_t required_bytes(uint64_t count, unsigned bits, uint64_t stride = 0) {
  if (count == 0) return 0;
  uint64_t last_bit = stride == 0 ? count * bits : (count - 1) * stride + bits;
  return (last_bit + 7) / 8;
}

}  // namespace bit
