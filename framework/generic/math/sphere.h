#pragma once
// Ray and segment tests against a sphere, and against the unit sphere at the
// origin (the globe in earth units).
#include <cmath>

#include "framework/generic/math/vector.h"

struct Sphere {
  Vector3<double> centre;
  double radius;

  Sphere() : centre(), radius(1) {}
  Sphere(const Vector3<double>& c, double r) : centre(c), radius(r) {}

  // The nearer crossing of the line o + t d, which may lie behind o.
  bool Intersect(const Vector3<double>& o, const Vector3<double>& d, Vector3<double>& out) const {
    double A, B, D;
    if (!Discriminant(o - centre, d, radius, A, B, D)) return false;
    out = o + d * ((-B - std::sqrt(D)) / (2 * A));
    return true;
  }

  // The first crossing at or ahead of o (the exit when o is inside).
  bool IntersectRay(const Vector3<double>& o, const Vector3<double>& d, Vector3<double>& out) const {
    double A, B, D;
    if (!Discriminant(o - centre, d, radius, A, B, D)) return false;
    double sq = std::sqrt(D);
    if (-B + sq < 0) return false;  // both behind o
    double t = (-B - sq) / (2 * A);
    if (t < 0) t = (-B + sq) / (2 * A);
    out = o + d * t;
    return true;
  }

  // True when the segment a-b enters the unit sphere.
  static bool IntersectTestUnit(const Vector3<double>& a, const Vector3<double>& b) {
    double A, B, D;
    if (!Discriminant(a, b - a, 1.0, A, B, D)) return false;
    double t = (-B - std::sqrt(D)) / (2 * A);
    return t >= 0 && t <= 1;
  }
  // True when the segment's farther crossing lies on it.
  static bool IntersectTestUnit2(const Vector3<double>& a, const Vector3<double>& b) {
    double A, B, D;
    if (!Discriminant(a, b - a, 1.0, A, B, D)) return false;
    double t = (-B + std::sqrt(D)) / (2 * A);
    return t >= 0 && t <= 1;
  }

 private:
  // oc = origin relative to the centre, e = direction.
  static bool Discriminant(const Vector3<double>& oc, const Vector3<double>& e, double r,
                           double& A, double& B, double& D) {
    A = e.dot(e);
    B = 2 * oc.dot(e);
    double C = oc.dot(oc) - r * r;
    D = B * B - 4 * A * C;
    return !(D < 0);
  }
};
