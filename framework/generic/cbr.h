#pragma once
// A codec run: `count` quantized fields turned back into real values spread
// evenly over [min, max]: q = 0 gives min, q = 2^bits - 1 gives max.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/generic/bit.h"

struct CBR {
  void* dst = nullptr;        // first decoded value
  const void* src = nullptr;  // the packed stream
  int dst_stride = 0;         // bytes between decoded values
  unsigned src_stride = 0;    // bits between field starts (decompress2)
  unsigned count = 0;
  int bits = 0;               // 1 to 32
  double min = 0, max = 0;
  size_t src_size = 0;        // bytes readable at src

  // Fields one after another, decoded in single precision into floats.
  // False (nothing written) when bits is out of range or the stream is too short.
  bool decompress3() const {
    if (!valid(bit::required_bytes(count, unsigned(bits)))) return false;
    float fmin = float(min);
    float s = float(scale());
    float span = float(max - min);
    bit::packer p(src, src_size);
    char* out = static_cast<char*>(dst);
    for (unsigned i = 0; i < count; ++i, out += dst_stride) {
      float v = fmin + (s * float(p.extract(bits))) * span;
      std::memcpy(out, &v, sizeof v);
    }
    return true;
  }

  // Field i starts at bit i * src_stride, read bit by bit; double precision.
  template <typename D, typename Q>
  bool decompress2() const {
    if (!valid(bit::required_bytes(count, unsigned(bits), src_stride))) return false;
    const uint8_t* in = static_cast<const uint8_t*>(src);
    double s = scale();
    char* out = static_cast<char*>(dst);
    for (unsigned i = 0; i < count; ++i, out += dst_stride) {
      uint64_t start = uint64_t(i) * src_stride;
      Q q = 0;
      for (int b = 0; b < bits; ++b) {
        uint64_t k = start + uint64_t(b);
        q |= Q((in[k / 8] >> (k % 8)) & 1u) << b;
      }
      D v = D(min + (s * double(q)) * (max - min));
      std::memcpy(out, &v, sizeof v);
    }
    return true;
  }

 private:
  // From the 64-bit mask, so that 32-bit fields work.
  double scale() const { return 1.0 / double((uint64_t(1) << bits) - 1); }

  bool valid(uint64_t needed) const {
    return bits >= 1 && bits <= 32 && (count == 0 || (src && dst)) && needed <= src_size;
  }
};
