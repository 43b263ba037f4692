#pragma once
// Axis-aligned rectangles (AABR) and boxes (AABB). A default floating
// rectangle or box is empty (min +inf, max -inf) so the first Include makes
// it that point; a default integer rectangle is all zeros.
#include <limits>

#include "framework/generic/math/functors.h"
#include "framework/generic/math/vector.h"

template <typename T>
struct AABR {
  Vector2<T> min, max;

  AABR() : min(empty_min(), empty_min()), max(-empty_min(), -empty_min()) {}
  AABR(const Vector2<T>& min_, const Vector2<T>& max_) : min(min_), max(max_) {}
  AABR(T x0, T y0, T x1, T y1) : min(x0, y0), max(x1, y1) {}

  bool operator==(const AABR& r) const { return min == r.min && max == r.max; }

  Vector2<T> Center() const { return (min + max) / T(2); }

  void Include(const Vector2<T>& p) {
    min = Vector2<T>::template apply<minimum>(min, p);
    max = Vector2<T>::template apply<maximum>(max, p);
  }

  // uv = (0, 0) is min, (1, 1) is max.
  Vector2<double> interpolate(const Vector2<double>& uv) const {
    return Vector2<double>(min.x + (max.x - min.x) * uv.x, min.y + (max.y - min.y) * uv.y);
  }
  Vector2<double> normalize(const Vector2<double>& p) const {
    return Vector2<double>((p.x - min.x) / double(max.x - min.x), (p.y - min.y) / double(max.y - min.y));
  }
  // The point in [-1, 1] coordinates of the rectangle.
  Vector2<double> normalize2(const Vector2<double>& p) const {
    Vector2<double> n = normalize(p);
    return Vector2<double>(2 * n.x - 1, 2 * n.y - 1);
  }
  AABR normalize(const AABR& r) const { return AABR(normalize(r.min), normalize(r.max)); }
  AABR normalize2(const AABR& r) const { return AABR(normalize2(r.min), normalize2(r.max)); }

  AABR operator*(T k) const { return AABR(min * k, max * k); }
  AABR operator-(const Vector2<T>& v) const { return AABR(min - v, max - v); }
  AABR operator+(const Vector2<T>& v) const { return AABR(min + v, max + v); }

  // Rectangles that do not overlap give min > max on some axis.
  static AABR intersect(const AABR& a, const AABR& b) {
    return AABR(Vector2<T>::template apply<maximum>(a.min, b.min),
                Vector2<T>::template apply<minimum>(a.max, b.max));
  }

  static AABR construct_center_size(const Vector2<T>& c, const Vector2<T>& s) {
    return AABR(c - s / T(2), c + s / T(2));
  }

  // A rectangle of the given size placed by an anchor code (0 to 7 walk
  // round the origin starting at (+, +); other codes centre it). offset is
  // the distance from the origin to the nearest corner or edge.
  static AABR create(int anchor, const Vector2<T>& offset, const Vector2<T>& size) {
    static const int kSign[8][2] = {{1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};
    int sx = 0, sy = 0;
    if (anchor >= 0 && anchor < 8) {
      sx = kSign[anchor][0];
      sy = kSign[anchor][1];
    }
    Vector2<T> half = size / T(2);
    Vector2<T> c(sx == 0 ? T(0) : T(sx) * (offset.x + half.x), sy == 0 ? T(0) : T(sy) * (offset.y + half.y));
    return AABR(c - half, c + half);
  }

 private:
  static T empty_min() {
    return std::numeric_limits<T>::has_infinity ? std::numeric_limits<T>::infinity() : T(0);
  }
};

template <typename T>
struct AABB {
  Vector3<T> min, max;

  AABB()
      : min(std::numeric_limits<T>::infinity(), std::numeric_limits<T>::infinity(), std::numeric_limits<T>::infinity()),
        max(-std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity()) {}
  AABB(const Vector3<T>& min_, const Vector3<T>& max_) : min(min_), max(max_) {}

  void Include(const Vector3<T>& p) {
    min = Vector3<T>::template apply<minimum>(min, p);
    max = Vector3<T>::template apply<maximum>(max, p);
  }
  Vector3<T> Center() const { return min + (max - min) / T(2); }
  bool operator!=(const AABB& b) const { return min != b.min || max != b.max; }
  bool operator==(const AABB& b) const { return !(*this != b); }
};
