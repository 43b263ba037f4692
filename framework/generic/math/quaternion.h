#pragma once
// Rotations as unit quaternions (x, y, z, w), w the scalar part.
#include <cmath>

#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"

template <typename T>
struct Quaternion {
  Vector4<T> v;

  Quaternion() : v(0, 0, 0, 1) {}
  explicit Quaternion(const Vector4<T>& v_) : v(v_) {}

  // Applies the rotation of angle about the unit axis after the present one
  // (in world terms): this = r this.
  void rotate(T angle, const Vector3<T>& axis) {
    T s = std::sin(angle / 2), c = std::cos(angle / 2);
    Vector3<T> rv = axis * s;
    Vector3<T> qv = v.xyz();
    Vector3<T> nv = qv * c + rv * v.w + (rv ^ qv);
    v = Vector4<T>(nv, c * v.w - rv.dot(qv));
  }

  // Rotates about an axis given in this quaternion's own frame.
  void rotate_local(T angle, const Vector3<T>& axis) {
    Matrix44<T> r;
    r.rotate(*this);
    rotate(angle, (r * Vector4<T>(axis, 0)).xyz());
  }
};
