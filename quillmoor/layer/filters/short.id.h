#pragma once
// A feature's short id, which the filters key and colour by: the first
// 32-bit word of its QMID, in the machine's byte order.
#include <cstdint>
#include <cstring>

#include "framework/core/util/uuid.h"

namespace VectorLayer {

inline uint32_t ShortId(const QMID& id) {
  uint32_t word;
  std::memcpy(&word, id.bytes, sizeof word);
  return word;
}

}  // namespace VectorLayer
