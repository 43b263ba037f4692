#pragma once
// The cube [-1, 1]^3 as tables: its corners, its edges as line index pairs
// and its faces as triangles turning counter-clockwise seen from outside.
// Constant data; any thread.
#include <cstdint>

#include "framework/generic/math/vector.h"

namespace core {

struct Cube {
  // Corner i: x = +1 when bit 0 of i is set, y bit 1, z bit 2, else -1.
  static const Vector3<double> m_vCube[8];
  static const uint16_t m_uPointIndexes[8];
  static const uint16_t m_uLineIndexes[24];
  static const uint16_t m_uTriangleIndexes[36];
  // Index count by primitive type: 8 points, 24 lines, 36 triangles, 0 else.
  static const unsigned m_uIndexCts[8];
  // The index list for a primitive type, null where the count is 0.
  static const uint16_t* Indexes(unsigned type);
};

}  // namespace core
