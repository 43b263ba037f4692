#pragma once
// Intervals: clamped and linear mapping, and wrap-around ("ring") arithmetic
// for angles and other periodic quantities.
#include <cmath>
#include <cstdint>
#include <type_traits>

// Wraps values into [min, max). Needs max > min: with an empty span the
// double form gives NaN and the integer forms must not be used.
template <typename T>
struct ring {
  T min, max;

  ring(T min_, T max_) : min(min_), max(max_) {}

  T operator()(T x) const {
    if constexpr (std::is_integral_v<T>) {
      // Signed 64-bit, so that an unsigned x below min does not wrap
      // through 2^32 first.
      int64_t span = int64_t(max) - int64_t(min);
      int64_t r = ((int64_t(x) - int64_t(min)) % span + span) % span;
      return T(int64_t(min) + r);
    } else {
      T span = max - min;
      return min + std::fmod(std::fmod(x - min, span) + span, span);
    }
  }
};

template <typename T>
struct Range {
  T min, max;

  Range() : min(), max() {}
  Range(T min_, T max_) : min(min_), max(max_) {}

  // 1 when max <= x (tested first, so an empty range gives 1 from its
  // bound on), 0 when x <= min, else the position within the range.
  T normalize_clamp(T x) const {
    if (max <= x) return T(1);
    if (x <= min) return T(0);
    return (x - min) / (max - min);
  }

  // x scale + bias maps [min, max] onto [-1, 1].
  void compute_scale_and_bias(T& scale, T& bias) const {
    scale = T(2) / (max - min);
    bias = -scale * (min + (max - min) * T(0.5));
  }

  // The sub-range r, given in [-1, 1] coordinates of this range, mapped back.
  Range interpolate2(const Range& r) const {
    return Range(min + (max - min) * (T(0.5) * r.min + T(0.5)), min + (max - min) * (T(0.5) * r.max + T(0.5)));
  }

  T ring(T x) const { return ::ring<T>(min, max)(x); }

  // A difference wrapped into [-span/2, span/2): the shortest way around.
  T ring_delta(T d) const {
    T c = (min + max) / T(2);
    return ::ring<T>(min - c, max - c)(d);
  }
};
