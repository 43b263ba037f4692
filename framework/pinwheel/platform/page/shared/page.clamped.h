#pragma once
// A length or place the layout computed in floating point, made an int
// without undefined behaviour: a page may write `margin-top: 3000000000px`,
// and a float past int's range converted as it is is undefined. Cut towards
// zero as a plain conversion is, within a billion pixels either way (far
// past any page the engine lays out). Any thread; pure.
#include <algorithm>
#include <cmath>

namespace page {

inline int ClampedInt(double v) {
  if (std::isnan(v)) return 0;
  return int(std::clamp(v, -1e9, 1e9));
}

}  // namespace page
