#pragma once
// The plane n . x + d = 0. Distances and projections assume a unit normal.
#include <algorithm>
#include <cmath>

#include "framework/generic/math/vector.h"

template <typename T>
struct Plane {
  Vector3<T> n;
  T d;

  Plane() : n(0, 1, 0), d(0) {}
  Plane(const Vector3<T>& n_, T d_) : n(n_), d(d_) {}

  static Plane create_from_normal_and_point(const Vector3<T>& normal, const Vector3<T>& p) {
    return Plane(normal, -normal.dot(p));
  }
  static Plane create_from_points(const Vector3<T>& a, const Vector3<T>& b, const Vector3<T>& c) {
    Vector3<T> normal = ((b - a) ^ (c - a)).normalized();
    return Plane(normal, -normal.dot(a));
  }

  void normalize() {
    T l = n.length();
    n = n / l;
    d /= l;
  }

  // The foot of the perpendicular from x.
  Vector3<T> project(const Vector3<T>& x) const { return x - n * (n.dot(x) + d); }

  // Where the line through p along dir meets the plane, whichever way dir
  // points. A line parallel to the plane gives a point very far away.
  Vector3<T> intersect_line(const Vector3<T>& p, const Vector3<T>& dir) const {
    Vector3<T> f = project(p);
    Vector3<T> v = f - p;
    T dist = v.length();
    if (dist < T(1e-5)) return p;
    Vector3<T> dd = v.dot(dir) > 0 ? dir : -dir;
    T theta = std::acos(std::clamp(dd.normalized().dot(v.normalized()), T(-1), T(1)));
    Vector3<T> along = (n ^ dd) ^ n;  // dd's direction within the plane
    if (theta == 0 || along.length2() == 0) return f;
    return f + along.normalized() * (dist * std::tan(theta));
  }
};
