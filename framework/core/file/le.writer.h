#pragma once
// Appending little-endian values to a byte block: the writing side of
// le.reader.h for the binary records the system writes (GPC records, model
// caches), whatever the machine's own byte order.
#include <cstdint>
#include <cstring>
#include <vector>

namespace core {

inline void AppendLe32(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline void AppendLeF32(std::vector<unsigned char>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  AppendLe32(out, v);
}

inline void AppendLeF64(std::vector<unsigned char>& out, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  AppendLe32(out, static_cast<uint32_t>(v));
  AppendLe32(out, static_cast<uint32_t>(v >> 32));
}

}  // namespace core
