#pragma once
// Packed colours (red in bits 0-7 up to alpha in bits 24-31) as the four
// floats the label quads take.
#include <cstdint>

#include "framework/generic/math/vector.h"

namespace colour {

// Multiplied in float by the float nearest 1/255, so 255 gives exactly 1.
inline Vector4<float> convert_v4f(uint32_t c) {
  const float k = 0.003921569f;
  return Vector4<float>(float(c & 0xff) * k, float((c >> 8) & 0xff) * k, float((c >> 16) & 0xff) * k,
                        float((c >> 24) & 0xff) * k);
}

}  // namespace colour
