#pragma once
// 2-, 3- and 4-component vectors: plain values, componentwise arithmetic.
// Points carried through 4x4 matrices have w = 1, directions w = 0.
#include <cmath>

template <typename T>
struct Vector2 {
  T x, y;

  Vector2() : x(), y() {}
  Vector2(T x_, T y_) : x(x_), y(y_) {}

  Vector2 operator+(const Vector2& v) const { return Vector2(x + v.x, y + v.y); }
  Vector2 operator-(const Vector2& v) const { return Vector2(x - v.x, y - v.y); }
  Vector2 operator-() const { return Vector2(-x, -y); }
  Vector2 operator*(const Vector2& v) const { return Vector2(x * v.x, y * v.y); }
  Vector2 operator/(const Vector2& v) const { return Vector2(x / v.x, y / v.y); }
  template <typename S>
  Vector2 operator*(S k) const { return Vector2(T(x * k), T(y * k)); }
  // Integer vectors divide with truncation toward zero, like the scalars.
  Vector2 operator/(T k) const { return Vector2(x / k, y / k); }
  Vector2& operator+=(const Vector2& v) { x += v.x; y += v.y; return *this; }
  Vector2& operator-=(const Vector2& v) { x -= v.x; y -= v.y; return *this; }
  bool operator==(const Vector2& v) const { return x == v.x && y == v.y; }
  bool operator!=(const Vector2& v) const { return !(*this == v); }

  T dot(const Vector2& v) const { return x * v.x + y * v.y; }
  T length2() const { return dot(*this); }
  T length() const { return std::sqrt(length2()); }
  Vector2 normalized() const { return *this * (T(1) / length()); }

  // Componentwise F (minimum or maximum) of two vectors.
  template <typename F>
  static Vector2 apply(const Vector2& a, const Vector2& b) {
    F f;
    return Vector2(f(a.x, b.x), f(a.y, b.y));
  }
};

template <typename T>
struct Vector3 {
  T x, y, z;

  Vector3() : x(), y(), z() {}
  Vector3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

  Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
  Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
  Vector3 operator-() const { return Vector3(-x, -y, -z); }
  Vector3 operator*(const Vector3& v) const { return Vector3(x * v.x, y * v.y, z * v.z); }
  Vector3 operator*(T k) const { return Vector3(x * k, y * k, z * k); }
  Vector3 operator/(T k) const { return Vector3(x / k, y / k, z / k); }
  Vector3& operator+=(const Vector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
  Vector3& operator-=(const Vector3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  Vector3& operator*=(T k) { x *= k; y *= k; z *= k; return *this; }
  bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const Vector3& v) const { return !(*this == v); }

  // Right-handed cross product.
  Vector3 operator^(const Vector3& v) const {
    return Vector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
  }

  T dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
  T length2() const { return dot(*this); }
  T length() const { return std::sqrt(length2()); }
  Vector3 normalized() const { return *this * (T(1) / length()); }

  // Scales the vector to length l; answers the length it had.
  T setlength(T l) {
    T old = length();
    *this *= l / old;
    return old;
  }

  template <typename F>
  static Vector3 apply(const Vector3& a, const Vector3& b) {
    F f;
    return Vector3(f(a.x, b.x), f(a.y, b.y), f(a.z, b.z));
  }

  // The component of v along n.
  static Vector3 project(const Vector3& v, const Vector3& n) {
    Vector3 u = n.normalized();
    return u * v.dot(u);
  }

  // Rodrigues: v turned by angle about the unit axis k, counter-clockwise
  // when looking down the axis from its tip.
  static Vector3 rotate(const Vector3& v, const Vector3& k, T angle) {
    Vector3 p = k * v.dot(k);
    return p + (v - p) * T(std::cos(angle)) + (k ^ v) * T(std::sin(angle));
  }

  // A unit vector perpendicular to v.
  static Vector3 arbitrary_normal(const Vector3& v) {
    Vector3 axis = (v.x > v.y && v.x > v.z) ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
    Vector3 n = axis ^ v;
    if (n.x == 0 && n.y == 0 && n.z == 0) n = Vector3(0, 1, 0) ^ v;  // v along -x
    return n.normalized();
  }
};

template <typename T>
struct Vector4 {
  T x, y, z, w;

  Vector4() : x(), y(), z(), w() {}
  Vector4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
  Vector4(const Vector3<T>& v, T w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

  T& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  const T& operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

  Vector3<T> xyz() const { return Vector3<T>(x, y, z); }
  void set(const T& x_, const T& y_, const T& z_, const T& w_) { x = x_; y = y_; z = z_; w = w_; }

  Vector4 operator+(const Vector4& v) const { return Vector4(x + v.x, y + v.y, z + v.z, w + v.w); }
  Vector4 operator-(const Vector4& v) const { return Vector4(x - v.x, y - v.y, z - v.z, w - v.w); }
  Vector4 operator-() const { return Vector4(-x, -y, -z, -w); }
  Vector4 operator*(const Vector4& v) const { return Vector4(x * v.x, y * v.y, z * v.z, w * v.w); }
  template <typename S>
  Vector4 operator*(S k) const { return Vector4(x * k, y * k, z * k, w * k); }
  template <typename S>
  Vector4 operator/(S k) const { return Vector4(x / k, y / k, z / k, w / k); }
  Vector4& operator*=(const Vector4& v) { x *= v.x; y *= v.y; z *= v.z; w *= v.w; return *this; }
  bool operator==(const Vector4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
  bool operator!=(const Vector4& v) const { return !(*this == v); }

  // Cross product of the xyz parts; w of the result is 0.
  Vector4 operator^(const Vector4& v) const {
    return Vector4(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x, T(0));
  }

  T dot(const Vector4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
  T length3() const { return std::sqrt(x * x + y * y + z * z); }
  // All four components scaled by 1 / (length of the xyz part).
  Vector4 normalized() const { return *this * (T(1) / length3()); }
  T setlength(T l) {
    T old = length3();
    *this = *this * (l / old);
    return old;
  }
  // Homogeneous divide.
  void hdiv() {
    T k = T(1) / w;
    x *= k; y *= k; z *= k;
    w = T(1);
  }

  // This (x, y) = m v, m read as the 2x2 matrix with rows (m.x, m.y), (m.z, m.w).
  void mul_2x2_matrix_by_vector(const Vector4& m, const Vector4& v) {
    T nx = m.x * v.x + m.y * v.y;
    T ny = m.z * v.x + m.w * v.y;
    x = nx;
    y = ny;
  }
  // This = a b as 2x2 matrices in the same row layout.
  void mul_2x2_matrices(const Vector4& a, const Vector4& b) {
    Vector4 r(a.x * b.x + a.y * b.z, a.x * b.y + a.y * b.w,
              a.z * b.x + a.w * b.z, a.z * b.y + a.w * b.w);
    *this = r;
  }
};

template <typename T>
inline T dot(const Vector2<T>& a, const Vector2<T>& b) { return a.dot(b); }
template <typename T>
inline T dot(const Vector3<T>& a, const Vector3<T>& b) { return a.dot(b); }
template <typename T>
inline T dot(const Vector4<T>& a, const Vector4<T>& b) { return a.dot(b); }
