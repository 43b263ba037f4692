#include "framework/core/rendering/cube.h"

namespace core {

const Vector3<double> Cube::m_vCube[8] = {
    {-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1},
};

const uint16_t Cube::m_uPointIndexes[8] = {0, 1, 2, 3, 4, 5, 6, 7};

// The twelve pairs of corners that differ in one bit.
const uint16_t Cube::m_uLineIndexes[24] = {
    0, 1, 2, 3, 4, 5, 6, 7,  // along x
    0, 2, 1, 3, 4, 6, 5, 7,  // along y
    0, 4, 1, 5, 2, 6, 3, 7,  // along z
};

const uint16_t Cube::m_uTriangleIndexes[36] = {
    0, 4, 6, 0, 6, 2,  // x = -1
    1, 3, 7, 1, 7, 5,  // x = +1
    0, 1, 5, 0, 5, 4,  // y = -1
    2, 6, 7, 2, 7, 3,  // y = +1
    0, 2, 3, 0, 3, 1,  // z = -1
    4, 5, 7, 4, 7, 6,  // z = +1
};

const unsigned Cube::m_uIndexCts[8] = {8, 24, 0, 0, 36, 0, 0, 0};

const uint16_t* Cube::Indexes(unsigned type) {
  switch (type) {
    case 0: return m_uPointIndexes;
    case 1: return m_uLineIndexes;
    case 4: return m_uTriangleIndexes;
    default: return nullptr;
  }
}

}  // namespace core
