#pragma once
// Distances between points, segments and rectangles, and the even-odd
// point-in-contour test.
#include <cmath>

#include "framework/generic/math/aabr.h"
#include "framework/generic/math/vector.h"

template <typename T>
inline T point_to_point(const Vector2<T>& a, const Vector2<T>& b) {
  return (b - a).length();
}

// A zero-length segment gives NaN.
template <typename T>
inline T point_to_segment_sq(const Vector2<T>& a, const Vector2<T>& b, const Vector2<T>& p) {
  Vector2<T> d = b - a, ap = p - a;
  T t = ap.dot(d) / d.length2();
  if (t <= 0) return ap.length2();
  if (t >= 1) return (p - b).length2();
  return ap.length2() - t * ap.dot(d);
}

template <typename T>
inline Vector2<T> nearest_point_on_segment(const Vector2<T>& a, const Vector2<T>& b, const Vector2<T>& p) {
  Vector2<T> d = b - a;
  T t = (p - a).dot(d) / d.length2();
  if (t <= 0) return a;
  if (t >= 1) return b;
  return a + d * t;
}

// 0 inside or on the border.
template <typename T>
inline T point_to_aabr(const AABR<T>& r, const Vector2<T>& p) {
  T dx = p.x < r.min.x ? r.min.x - p.x : (p.x > r.max.x ? p.x - r.max.x : T(0));
  T dy = p.y < r.min.y ? r.min.y - p.y : (p.y > r.max.y ? p.y - r.max.y : T(0));
  return std::sqrt(dx * dx + dy * dy);
}

// Walks the contour's edges and counts crossings of the ray from p toward
// -x. A vertex exactly at p.y counts as below, exactly at p.x as not right.
template <typename P>
struct is_point_inside_contour_scanner {
  P p;
  P v;  // start vertex of the edge being examined
  bool right;
  int crossings;
  const P* points;

  is_point_inside_contour_scanner(const P& p_, const P* points_)
      : p(p_), v(points_[0]), right(points_[0].x > p_.x), crossings(0), points(points_) {}

  void edge(const P& from, const P& to) {
    v = from;
    bool to_right = to.x > p.x;
    bool straddles = (v.y > p.y) != (to.y > p.y);
    if (right && to_right) return;
    if (right || to_right) {
      right = to_right;
      if (straddles) {
        double x = v.x + (p.y - v.y) * (to.x - v.x) / (to.y - v.y);
        if (x < p.x) ++crossings;
      }
      return;
    }
    if (straddles) ++crossings;  // wholly at or left of p
  }
};

template <typename P>
inline bool is_point_inside_contour(const P& p, const P* points, int n) {
  if (n <= 0) return false;
  is_point_inside_contour_scanner<P> scanner(p, points);
  for (int i = 0; i + 1 < n; ++i) scanner.edge(points[i], points[i + 1]);
  scanner.edge(points[n - 1], points[0]);
  return scanner.crossings % 2 == 1;
}
