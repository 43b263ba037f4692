#pragma once
// The filters' packed colour: red in bits 0-7 up to alpha in bits 24-31,
// each component multiplied by 255 in single precision and truncated, not
// clamped (so 0.6 gives 153 and 1.0 gives 255).
#include <cstdint>

namespace VectorLayer {

inline uint32_t PackComponent(float c) {
  const float scaled = c * 255.0f;
  // Where the conversion would be undefined: negative and NaN give 0,
  // beyond 32 bits all ones. Above 255 a component spills into the next.
  if (!(scaled >= 0.0f)) return 0;
  if (scaled >= 4294967296.0f) return 0xffffffffu;
  return static_cast<uint32_t>(scaled);
}

inline uint32_t PackColour(float red, float green, float blue, float alpha) {
  return PackComponent(red) | PackComponent(green) << 8 | PackComponent(blue) << 16 | PackComponent(alpha) << 24;
}

}  // namespace VectorLayer
