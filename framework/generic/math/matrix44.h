#pragma once
// 4x4 matrices stored as four rows; they multiply column vectors (p' = M p),
// so a transform's translation is column 3 and A B applies B first. OpenGL
// takes column-major arrays: hand it the transpose.
#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/generic/math/vector.h"

template <typename T>
struct Quaternion;

template <typename T>
struct Matrix44 {
  typedef Vector4<T> Row;
  Vector4<Row> m;  // row 0 first; within a row, column 0 first

  Matrix44() { identity(); }
  Matrix44(T m00, T m01, T m02, T m03, T m10, T m11, T m12, T m13,
           T m20, T m21, T m22, T m23, T m30, T m31, T m32, T m33)
      : m(Row(m00, m01, m02, m03), Row(m10, m11, m12, m13), Row(m20, m21, m22, m23), Row(m30, m31, m32, m33)) {}
  Matrix44(const Row& r0, const Row& r1, const Row& r2, const Row& r3) : m(r0, r1, r2, r3) {}
  // Narrowing copy (double to float).
  template <typename U>
  explicit Matrix44(const Matrix44<U>& o) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) (*this)(r, c) = T(o(r, c));
  }

  T& operator()(int r, int c) { return m[r][c]; }
  const T& operator()(int r, int c) const { return m[r][c]; }
  Row& row(int r) { return m[r]; }
  const Row& row(int r) const { return m[r]; }

  bool operator==(const Matrix44& o) const { return m == o.m; }
  bool operator!=(const Matrix44& o) const { return m != o.m; }

  void identity() {
    m.set(Row(1, 0, 0, 0), Row(0, 1, 0, 0), Row(0, 0, 1, 0), Row(0, 0, 0, 1));
  }

  Row get_col(int i) const { return Row(m.x[i], m.y[i], m.z[i], m.w[i]); }
  void set_col(int i, const Row& v) {
    m.x[i] = v.x;
    m.y[i] = v.y;
    m.z[i] = v.z;
    m.w[i] = v.w;
  }

  void transpose() {
    for (int r = 0; r < 4; ++r)
      for (int c = r + 1; c < 4; ++c) std::swap((*this)(r, c), (*this)(c, r));
  }
  void transpose(const Matrix44& o) {
    *this = o;
    transpose();
  }

  Matrix44 operator*(const Matrix44& o) const {
    Matrix44 p;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        p(r, c) = m[r].x * o(0, c) + m[r].y * o(1, c) + m[r].z * o(2, c) + m[r].w * o(3, c);
    return p;
  }
  Row operator*(const Row& v) const { return Row(m.x.dot(v), m.y.dot(v), m.z.dot(v), m.w.dot(v)); }

  // Columns 0, 1, 2 are the axes, column 3 the origin.
  static Matrix44 build_frame(const Vector3<T>& x, const Vector3<T>& y, const Vector3<T>& z, const Vector3<T>& o) {
    return Matrix44(x.x, y.x, z.x, o.x, x.y, y.y, z.y, o.y, x.z, y.z, z.z, o.z, 0, 0, 0, 1);
  }

  static Matrix44 create_translate(const Vector3<T>& t) {
    return Matrix44(1, 0, 0, t.x, 0, 1, 0, t.y, 0, 0, 1, t.z, 0, 0, 0, 1);
  }
  // Post-multiplies by a translation; w of t is ignored.
  void translate(const Row& t) { *this = *this * create_translate(t.xyz()); }

  // this = this diag(s).
  void scale(const Row& s) {
    for (int r = 0; r < 4; ++r) m[r] *= s;
  }
  void scale(T k) { scale(Row(k, k, k, 1)); }
  Row get_scale() const {
    return Row(get_col(0).length3(), get_col(1).length3(), get_col(2).length3(), T(1));
  }

  // Counter-clockwise about +z.
  static Matrix44 create_rotate_z(T a) {
    T c = std::cos(a), s = std::sin(a);
    return Matrix44(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  }

  // Ry(h) Rx(p) Rz(r). In a frame with y up and -z forward a positive
  // heading turns toward -x, a positive pitch raises toward +y, a positive
  // roll turns up toward -x.
  static Matrix44 create_from_euler(T h, T p, T r) {
    T ch = std::cos(h), sh = std::sin(h), cp = std::cos(p), sp = std::sin(p), cr = std::cos(r), sr = std::sin(r);
    return Matrix44(ch * cr + sh * sp * sr, -ch * sr + sh * sp * cr, sh * cp, 0,
                    cp * sr, cp * cr, -sp, 0,
                    -sh * cr + ch * sp * sr, sh * sr + ch * sp * cr, ch * cp, 0,
                    0, 0, 0, 1);
  }
  // Rz(-r) Rx(-p) Ry(-h).
  static Matrix44 create_from_euler_inverse(T h, T p, T r) {
    Matrix44 e = create_from_euler(h, p, r);
    e.transpose();
    return e;
  }

  // (heading, pitch, roll). At pitch +-pi/2 only the sum (or difference)
  // of heading and roll is defined: roll is then 0.
  Vector3<T> to_euler() const {
    T s = std::clamp(m.y.z, T(-1), T(1));
    T pitch = std::asin(-s);
    if (is_gimbal(s)) return Vector3<T>(gimbal_heading(s), pitch, T(0));
    return Vector3<T>(std::atan2(m.x.z, m.z.z), pitch, std::atan2(m.y.x, m.y.y));
  }
  // (heading, pitch, r0): the heading absorbs the difference between the
  // matrix's roll and r0.
  Vector3<T> to_euler_fixed_roll(T r0) const {
    T s = std::clamp(m.y.z, T(-1), T(1));
    T pitch = std::asin(-s);
    if (is_gimbal(s)) return Vector3<T>(gimbal_heading(s), pitch, T(0));
    T h = std::atan2(m.x.z, m.z.z);
    T r = std::atan2(m.y.x, m.y.y);
    return Vector3<T>(h - (r - r0), pitch, r0);
  }

  // this = this R(q), q a unit quaternion.
  void rotate(const Quaternion<T>& q) {
    T x = q.v.x, y = q.v.y, z = q.v.z, w = q.v.w;
    Matrix44 r(1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 0,
               2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 0,
               2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), 0,
               0, 0, 0, 1);
    *this = *this * r;
  }

  // Adjugate over determinant; a singular matrix gives inf or NaN.
  void inverse_general() {
    T a[16];
    for (int i = 0; i < 16; ++i) a[i] = (*this)(i / 4, i % 4);
    T inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    T det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    T k = T(1) / det;
    for (int i = 0; i < 16; ++i) (*this)(i / 4, i % 4) = inv[i] * k;
  }

  // Inverse of an affine transform whose 3x3 part has orthogonal, possibly
  // scaled, columns.
  void inverse_orthogonal() {
    transpose();
    Vector3<T> t = m.w.xyz();  // the old translation
    for (int i = 0; i < 3; ++i) {
      T l2 = m[i].xyz().length2();
      m[i] = m[i] / l2;
    }
    for (int i = 0; i < 3; ++i) m[i].w = m[i].xyz().dot(-t);
    m.w.x = m.w.y = m.w.z = 0;
  }

  // Inverse of a rotation plus translation.
  void inverse_orthonormal() {
    Vector3<T> t(m.x.w, m.y.w, m.z.w);
    Vector3<T> c[3] = {get_col(0).xyz(), get_col(1).xyz(), get_col(2).xyz()};
    for (int r = 0; r < 3; ++r) m[r] = Row(c[r], c[r].dot(-t));
  }

  // Projections: eye looking down -z, clip depth in [-1, 1]. Every form
  // names one frustum (left, right, bottom, top at the near plane n) and a far
  // plane f; without one (f infinite, the default) near maps to -1 and
  // infinity to +1.
  static constexpr T kNoFar = std::numeric_limits<T>::infinity();

  // The OpenGL frustum.
  void perspective_projection(T l, T r, T b, T t, T n, T f = kNoFar) { set_perspective({l, r, b, t}, n, f); }
  // Focal scales and centre offsets: m00 = sx, m11 = sy, m02 = -cx, m12 = -cy.
  void perspective_projection2(T sx, T sy, T cx, T cy, T n, T f = kNoFar) {
    set_perspective(focal_frustum(sx, sy, cx, cy, n), n, f);
  }
  void perspective_projection3(T fovy, T aspect, T cx, T cy, T n, T f = kNoFar) {
    set_perspective(fov_frustum(fovy, aspect, cx, cy, n), n, f);
  }
  void perspective_projection3(T fovy, T aspect, T n) { set_perspective(centred_frustum(fovy, aspect, n), n, kNoFar); }

  // The exact inverses, built directly.
  void perspective_projection_inverse(T l, T r, T b, T t, T n, T f = kNoFar) {
    set_perspective_inverse({l, r, b, t}, n, f);
  }
  void perspective_projection_inverse2(T sx, T sy, T cx, T cy, T n, T f = kNoFar) {
    set_perspective_inverse(focal_frustum(sx, sy, cx, cy, n), n, f);
  }
  void perspective_projection_inverse3(T fovy, T aspect, T cx, T cy, T n, T f = kNoFar) {
    set_perspective_inverse(fov_frustum(fovy, aspect, cx, cy, n), n, f);
  }
  void perspective_projection_inverse3(T fovy, T aspect, T n) {
    set_perspective_inverse(centred_frustum(fovy, aspect, n), n, kNoFar);
  }

  // The OpenGL orthographic matrix.
  void orthogonal_projection(T l, T r, T b, T t, T n, T f) {
    m.set(Row(2 / (r - l), 0, 0, -(r + l) / (r - l)),
          Row(0, 2 / (t - b), 0, -(t + b) / (t - b)),
          Row(0, 0, -2 / (f - n), -(f + n) / (f - n)),
          Row(0, 0, 0, 1));
  }
  // Every point gets the clip depth z (overlays at one fixed depth).
  void orthogonal_projection(T l, T r, T b, T t, T z) {
    orthogonal_projection(l, r, b, t, T(-1), T(1));
    m.z.set(0, 0, 0, z);
  }

  // Reads back the frustum of a matrix without far plane.
  void from_projection(T& l, T& r, T& b, T& t, T& n) const {
    n = -m.z.w / 2;
    l = n * (m.x.z - 1) / m.x.x;
    r = n * (m.x.z + 1) / m.x.x;
    b = n * (m.y.z - 1) / m.y.y;
    t = n * (m.y.z + 1) / m.y.y;
  }
  void from_projection2(T& sx, T& sy, T& cx, T& cy, T& n) const {
    T l, r, b, t;
    from_projection(l, r, b, t, n);
    sx = 2 * n / (r - l);
    sy = 2 * n / (t - b);
    cx = -(l + r) / (r - l);
    cy = -(b + t) / (t - b);
  }

 private:
  static bool is_gimbal(T s) { return T(1) - std::fabs(s) < T(2.220446049250313e-16); }
  // Pitch +pi/2 (s = -1) and -pi/2 (s = +1) need opposite signs here: the
  // plain atan2(m01, m21) is off by pi when looking straight down.
  T gimbal_heading(T s) const { return s > 0 ? std::atan2(-m.x.y, -m.z.y) : std::atan2(m.x.y, m.z.y); }

  struct Frustum {
    T l, r, b, t;
  };
  static Frustum focal_frustum(T sx, T sy, T cx, T cy, T n) {
    return {(-1 - cx) * n / sx, (1 - cx) * n / sx, (-1 - cy) * n / sy, (1 - cy) * n / sy};
  }
  static Frustum fov_frustum(T fovy, T aspect, T cx, T cy, T n) {
    T sy = 1 / std::tan(fovy / 2);
    return focal_frustum(sy / aspect, sy, cx, cy, n);
  }
  static Frustum centred_frustum(T fovy, T aspect, T n) {
    T t = n * std::tan(fovy / 2);
    T r = t * aspect;
    return {-r, r, -t, t};
  }
  void set_perspective(const Frustum& v, T n, T f) {
    const T l = v.l, r = v.r, b = v.b, t = v.t;
    const bool far = !std::isinf(f);
    m.set(Row(2 * n / (r - l), 0, (r + l) / (r - l), 0),
          Row(0, 2 * n / (t - b), (t + b) / (t - b), 0),
          Row(0, 0, far ? -(f + n) / (f - n) : T(-1), far ? -2 * f * n / (f - n) : -2 * n),
          Row(0, 0, -1, 0));
  }
  void set_perspective_inverse(const Frustum& v, T n, T f) {
    const T l = v.l, r = v.r, b = v.b, t = v.t;
    const bool far = !std::isinf(f);
    m.set(Row((r - l) / (2 * n), 0, 0, (r + l) / (2 * n)),
          Row(0, (t - b) / (2 * n), 0, (t + b) / (2 * n)),
          Row(0, 0, 0, -1),
          Row(0, 0, far ? (n - f) / (2 * f * n) : -1 / (2 * n), far ? (n + f) / (2 * f * n) : 1 / (2 * n)));
  }
};
