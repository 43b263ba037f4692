#pragma once
// Double to integer "by truncation", defined for every input: a plain cast of
// an out-of-range value is undefined in C++ (and gives INT_MIN on x86), so
// values beyond the type saturate and NaN gives 0.
#include <cmath>
#include <limits>

template <typename I>
I truncate_to(double value) {
  static_assert(std::numeric_limits<I>::is_integer, "an integer type");
  if (std::isnan(value)) return I(0);
  if (value <= double(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (value >= double(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return static_cast<I>(value);
}
