#pragma once
// Cubic Hermite curves between two keys.
#include "framework/generic/math/key.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/range.h"

// Slopes in the keys are per second; the curve holds the end keys outside
// [start.time, target.time].
struct HermiteSpline {
  Key start, target;

  HermiteSpline() {}
  HermiteSpline(const Key& s, const Key& t) : start(s), target(t) {}

  Key GetCurrentKey(double t) const {
    if (t >= target.time) return Key(t, target.value, target.slope);
    if (t <= start.time) return Key(t, start.value, start.slope);
    double h = target.time - start.time;
    double s = (t - start.time) / h;
    double s2 = s * s, s3 = s2 * s;
    double m0 = h * start.slope, m1 = h * target.slope;  // tangents per curve unit
    double value = start.value * (2 * s3 - 3 * s2 + 1) + target.value * (-2 * s3 + 3 * s2) +
                   m0 * (s3 - 2 * s2 + s) + m1 * (s3 - s2);
    double ds = start.value * (6 * s2 - 6 * s) + target.value * (-6 * s2 + 6 * s) +
                m0 * (3 * s2 - 4 * s + 1) + m1 * (3 * s2 - 2 * s);
    return Key(t, value, ds / h);
  }
};

// The same on a wrap-around quantity: values come out wrapped, and a new
// target is approached the shorter way round.
struct HermiteSplineRinged {
  Range<double> range;
  HermiteSpline curve;

  explicit HermiteSplineRinged(const Range<double>& r) : range(r) {}

  Key GetCurrentKey(double t) const {
    Key k = curve.GetCurrentKey(t);
    k.value = range.ring(k.value);
    return k;
  }

  void SetNewTarget(double t, const Key& key) {
    curve.start = GetCurrentKey(t);
    curve.target = key;
    curve.target.value = curve.start.value + range.ring_delta(key.value - curve.start.value);
  }
};

// The widget animator's curve: tangents per curve unit, three bases (value,
// first and second derivative), no clamping of the curve parameter.
template <typename T>
struct HermiteSplineOld {
  struct Key {
    T time, value, tangent;
    Key() : time(0), value(0), tangent(0) {}
    Key(T t, T v, T m) : time(t), value(v), tangent(m) {}
  };

  Matrix44<T> basis, basis_d1, basis_d2;
  Key start, target;

  HermiteSplineOld(const Key& s, const Key& t)
      : basis(2, -3, 0, 1, -2, 3, 0, 0, 1, -2, 1, 0, 1, -1, 0, 0),
        basis_d1(0, 6, -6, 0, 0, -6, 6, 0, 0, 3, -4, 1, 0, 3, -2, 0),
        basis_d2(0, 0, 12, -6, 0, 0, -12, 6, 0, 0, 6, -4, 0, 0, 6, -2),
        start(s),
        target(t) {}

  // (s^3, s^2, s, 1), s = (t - start time) / h, or 0 when h is 0.
  Vector4<T> WeightVector0(T t, T h) const {
    T s = h == 0 ? T(0) : (t - start.time) / h;
    return Vector4<T>(s * s * s, s * s, s, 1);
  }

  T Interpolate(T t, const Matrix44<T>& b) const {
    Vector4<T> c = b * WeightVector0(t, target.time - start.time);
    return start.value * c.x + target.value * c.y + start.tangent * c.z + target.tangent * c.w;
  }

  void SetNewTarget(T t, const Key& key) {
    if (t >= target.time) {
      start = Key(t, target.value, target.tangent);
    } else {
      start = Key(t, Interpolate(t, basis), Interpolate(t, basis_d1));
    }
    target = key;
  }
};
