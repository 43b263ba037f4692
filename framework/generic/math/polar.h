#pragma once
// Conversions between longitude/latitude and points of the globe, and
// directions on it. The globe frame: +y through the north pole, +z through
// longitude 0 on the equator, +x through longitude 90 degrees east. Angles in
// radians. Headings: 0 north, positive toward the west, east -pi/2.
#include <algorithm>
#include <cmath>

#include "framework/generic/math/vector.h"

template <typename T>
struct polar_to_carthesian {
  Vector3<T> operator()(T lon, T lat, T r) const {
    T c = std::cos(lat);
    return Vector3<T>(r * c * std::sin(lon), r * std::sin(lat), r * c * std::cos(lon));
  }
};

// (longitude, latitude, distance from the origin). x = 0 (also -0) counts
// as east, so a point with x = 0 and z < 0 has longitude +pi.
template <typename T>
struct carthesian_to_polar {
  Vector3<T> operator()(Vector3<T> p) const {
    T dist = p.setlength(T(1));
    T lat = std::asin(p.y);
    T q = std::clamp(p.z / std::cos(lat), T(-1), T(1));
    T lon = std::acos(q);
    if (p.x < 0) lon = -lon;
    return Vector3<T>(lon, lat, dist);
  }
};

inline double cos_angle_between_vectors(const Vector3<double>& a, const Vector3<double>& b) {
  return std::clamp(a.normalized().dot(b.normalized()), -1.0, 1.0);
}

// The part of v in the plane whose normal is n.
inline Vector3<double> project_vector_onto_plane(const Vector3<double>& v, const Vector3<double>& n) {
  return v - Vector3<double>::project(v, n);
}

// Heading of direction d at point p. Not a number at the exact poles.
inline double compute_heading(const Vector3<double>& p, const Vector3<double>& d) {
  Vector3<double> west = (p ^ Vector3<double>(0, 1, 0)).normalized();
  Vector3<double> north = (west ^ p).normalized();
  Vector3<double> t = project_vector_onto_plane(d, p).normalized();
  double h = std::acos(std::clamp(north.dot(t), -1.0, 1.0));
  return west.dot(t) > 0 ? h : -h;
}

// The smaller angle between two headings, whichever way round.
inline double heading_diff(double a, double b) {
  const double d = a - b;
  const double two_pi = 6.283185307179586;
  return std::min({std::fabs(d - two_pi), std::fabs(d + two_pi), std::fabs(d)});
}

// pos = (longitude, latitude), dir = (heading, tilt): tilt 0 is horizontal,
// +pi/2 straight up.
inline Vector3<double> polar_ort_to_carthesian_dir(const Vector2<double>& pos, const Vector2<double>& dir) {
  Vector3<double> p = polar_to_carthesian<double>()(pos.x, pos.y, 1.0);
  Vector3<double> a = Vector3<double>::arbitrary_normal(p);
  double h0 = compute_heading(p, a);
  Vector3<double> t = Vector3<double>::rotate(a, p.normalized(), dir.x - h0);
  Vector3<double> k = (t ^ p).normalized();
  return Vector3<double>::rotate(t, k, dir.y).normalized();
}

// The unit tangent at pos = (longitude, latitude) pointing along heading h:
// north at h = 0, west at +pi/2. Built from the derivatives of the place, so
// it stays defined at the poles (there "north" is the direction of the
// meridian of the given longitude).
inline Vector3<double> polar_dir_to_carthesian_projected_dir(const Vector2<double>& pos, double heading) {
  double so = std::sin(pos.x), co = std::cos(pos.x), sa = std::sin(pos.y), ca = std::cos(pos.y);
  Vector3<double> north(-sa * so, ca, -sa * co);
  Vector3<double> west(-co, 0, so);
  return north * std::cos(heading) + west * std::sin(heading);
}

// (heading, tilt) of direction d at point p.
inline Vector2<double> carthesian_dir_to_polar_ort(const Vector3<double>& p, const Vector3<double>& d) {
  double heading = compute_heading(p, d);
  double tilt = std::acos(cos_angle_between_vectors(-p, d)) - 1.5707963267948966;  // - pi/2
  return Vector2<double>(heading, tilt);
}
