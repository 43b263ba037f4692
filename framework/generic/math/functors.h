#pragma once
// Small stateless (or one-parameter) functors used with the vector types.
#include "framework/generic/math/vector.h"

// a + (b - a) t, componentwise.
template <typename T>
struct lerp {
  T t;
  explicit lerp(T t_) : t(t_) {}
  template <typename V>
  V operator()(const V& a, const V& b) const { return a + (b - a) * t; }
};

template <typename V>
struct degrees_to_radians {
  V operator()(const V& v) const { return v * 0.017453292519943295; }
};
// Integer degrees: converted to double, multiplied, truncated toward zero.
template <>
struct degrees_to_radians<int> {
  int operator()(int v) const { return static_cast<int>(static_cast<double>(v) * 0.017453292519943295); }
};

template <typename V>
struct radians_to_degrees {
  V operator()(const V& v) const { return v * 57.29577951308232; }
};

// On a tie or an unordered pair (NaN) minimum answers the second argument
// and maximum the first.
struct minimum {
  template <typename T>
  T operator()(const T& a, const T& b) const { return a < b ? a : b; }
  float operator()(float a, float b, float c, float d) const { return (*this)((*this)(a, b), (*this)(c, d)); }
};

struct maximum {
  template <typename T>
  T operator()(const T& a, const T& b) const { return a < b ? b : a; }
  float operator()(float a, float b, float c, float d) const { return (*this)((*this)(a, b), (*this)(c, d)); }
};
