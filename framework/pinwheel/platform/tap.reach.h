#pragma once
// How far a finger may go from where it went down and still tap: a press
// that never went further than kTapPixels from that point along either
// axis is a tap (a link followed, the first tap of a double tap), and one
// that did is a drag however it came back. The mouse layer and the screens
// judge by it alike. Pure; any thread.
#include <cmath>

namespace platform {

constexpr double kTapPixels = 4;

// Whether view point (x, y) lies within a tap's reach of (from_x, from_y).
inline bool WithinTapReach(double from_x, double from_y, double x, double y) {
  return std::fabs(x - from_x) <= kTapPixels && std::fabs(y - from_y) <= kTapPixels;
}

}  // namespace platform
