#pragma once
// Clipping segments against axis lines and against the homogeneous clip
// volume -w <= x, y, z <= w.
#include <limits>
#include <utility>

#include "framework/generic/math/vector.h"

// The point of line a-b at height y; the caller ensures the segment crosses it.
struct clip_segment2d_to_horizontal_line {
  double y;
  explicit clip_segment2d_to_horizontal_line(double y_) : y(y_) {}
  Vector2<double> operator()(const Vector2<double>& a, const Vector2<double>& b) const {
    return Vector2<double>(a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y);
  }
};

struct clip_segment2d_to_vertical_line {
  double x;
  explicit clip_segment2d_to_vertical_line(double x_) : x(x_) {}
  Vector2<double> operator()(const Vector2<double>& a, const Vector2<double>& b) const {
    return Vector2<double>(x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x));
  }
};

// The clipping state of one segment: the parameter interval [t_min, t_max]
// that survives the planes seen so far.
template <typename T>
struct tcliph {
  T dw, wa, t_w0, sign;
  T t_min, t_max;

  tcliph(T wa_, T wb)
      : dw(wb - wa_), wa(wa_), t_w0(-wa_ / (wb - wa_)), sign(wb - wa_ >= 0 ? T(1) : T(-1)),
        t_min(-std::numeric_limits<T>::infinity()), t_max(std::numeric_limits<T>::infinity()) {}

  // Narrows the interval by the planes c = w and c = -w of one coordinate;
  // false when nothing is left in [0, 1].
  bool clip(T ca, T cb) {
    T dc = cb - ca;
    T t1 = (wa - ca) / (dc - dw);
    T t2 = -(ca + wa) / (dc + dw);
    // A crossing where w < 0 is no boundary of the volume.
    if (sign * (t1 - t_w0) < 0) t1 = sign * std::numeric_limits<T>::infinity();
    if (sign * (t2 - t_w0) < 0) t2 = sign * std::numeric_limits<T>::infinity();
    // Both crossings at t_w0: the segment passes through the apex of the
    // volume (w = 0 and c = 0), as when c is 0 all along. That bounds only
    // the side where w >= 0; taken as an upper bound too it would shrink
    // the segment to one point or reject it.
    if (t1 == t_w0 && t2 == t_w0) t2 = sign * std::numeric_limits<T>::infinity();
    T lo = t1, hi = t2;
    if (hi < lo) std::swap(lo, hi);
    if (lo > t_min) t_min = lo;
    if (hi < t_max) t_max = hi;
    return !(t_max < t_min || t_min > 1 || t_max < 0);
  }
};

template <typename T>
inline bool homogeneous_clip(const Vector4<T>& a, const Vector4<T>& b, Vector4<T>& out_a, Vector4<T>& out_b) {
  tcliph<T> c(a.w, b.w);
  if (!c.clip(a.x, b.x) || !c.clip(a.y, b.y) || !c.clip(a.z, b.z)) return false;
  T t0 = c.t_min < 0 ? T(0) : c.t_min;
  T t1 = c.t_max < 1 ? c.t_max : T(1);
  Vector4<T> d = b - a;
  out_a = a + d * t0;
  out_b = a + d * t1;
  return true;
}
