// Decodes arbitrary bytes as packed samples: with the bit packer at widths
// taken from the input, and with both codec runs at any width, count and
// stride. The stream is an exact-size copy, so a read past it is caught;
// packer results are checked against a plain bit-by-bit reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/generic/bit.h"
#include "framework/generic/cbr.h"

namespace {

// Bit k of the stream, zero beyond its end.
uint32_t Reference(const uint8_t* in, size_t size, uint64_t first, int n) {
  uint32_t v = 0;
  for (int b = 0; b < n; ++b) {
    uint64_t k = first + uint64_t(b);
    if (k / 8 < size) v |= uint32_t((in[k / 8] >> (k % 8)) & 1u) << b;
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  // Header: width (any int), stride, count, and how many widths drive the packer.
  int bits = int(int8_t(data[0]));
  unsigned stride = data[1] | unsigned(data[2]) << 8;
  unsigned count = data[3] | unsigned(data[4]) << 8;
  size_t widths = data[5] % 64;
  data += 6;
  size -= 6;
  if (widths > size) widths = size;
  const uint8_t* width = data;
  size_t n = size - widths;
  std::unique_ptr<uint8_t[]> stream(new uint8_t[n ? n : 1]);
  if (n) std::memcpy(stream.get(), data + widths, n);

  bit::packer p(stream.get(), n);
  uint64_t at = 0;
  for (size_t i = 0; i < 4096 && at < uint64_t(n) * 8 + 64; ++i) {
    int w = widths ? 1 + width[i % widths] % 32 : 32;
    if (p.extract(w) != Reference(stream.get(), n, at, w)) abort();
    at += uint64_t(w);
    if (p.position() != at) abort();
  }

  std::vector<float> f(count);
  std::vector<double> d(count);
  CBR c;
  c.src = stream.get();
  c.src_size = n;
  c.count = count;
  c.bits = bits;
  c.min = -1;
  c.max = 1;
  c.dst = f.data();
  c.dst_stride = sizeof(float);
  bool packed = c.decompress3();
  if (packed != (bits >= 1 && bits <= 32 && bit::required_bytes(count, unsigned(bits)) <= n)) abort();
  c.dst = d.data();
  c.dst_stride = sizeof(double);
  c.src_stride = stride;
  if (c.decompress2<double, unsigned>()) {
    for (unsigned i = 0; i < count; ++i) {
      if (!(d[i] >= -1 && d[i] <= 1)) abort();
    }
  }
  return 0;
}
