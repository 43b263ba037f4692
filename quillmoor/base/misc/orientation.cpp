/*
 * Keeps an object's placement in two forms, a matrix and a pose of m_lla and m_hpr, and moves,
 * turns and aims it. Each operation edits the form that suits it and then brings the other into
 * line: SetEarth rebuilds the matrix from the pose, SetPolar reads the pose from the matrix.
 * Changing one form without that call leaves the two telling different stories. Scale is the
 * exception, since it lives in the matrix alone.
 */
#include "quillmoor/base/misc/orientation.h"

#include <algorithm>
#include <cmath>

#include "framework/core/debug/log.h"
#include "framework/generic/math/polar.h"
#include "framework/generic/math/quaternion.h"
#include "framework/generic/math/range.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/misc/geodesy.h"

namespace base {

namespace {
// pi/2 less a ten-thousandth of a degree: the frame stays defined.
const double kMaxPitch = 1.5707945814656445;
const double kOneDegree = 0.017453292519943295;
const double kFullTurnLessOneDegree = 6.265732014659643;
typedef Matrix44<double> M44;
}  // namespace

void Orientation::SetEarth() {
  // The rebuilt frame has no scale of its own, so the old one is read first and put back
  // afterwards.
  Vector4<double> s = m_matrix.get_scale();
  m_matrix = ComputeGlobalFrame(m_lla, m_hpr);
  m_matrix.scale(s);
}

void Orientation::SetPolar() {
  // At the globe's centre there is no longitude or latitude to read, so the pose is zeroed.
  if (m_matrix.get_col(3).xyz() == Vector3<double>(0, 0, 0)) {
    m_hpr = Vector3<double>(0, 0, 0);
    m_lla = Vector3<double>(0, 0, 0);
    return;
  }
  if (!(m_flags & kFixedRoll)) {
    ComputeFromGlobalFrame(m_matrix, m_lla, m_hpr);
    return;
  }
  ComputeFromGlobalFrameFixedRoll(m_matrix, m_lla, m_hpr);
  M44 inverse = m_matrix;
  inverse.inverse_orthogonal();
  // Compares the frame of the pose just read with the matrix. The roll was held, so a difference
  // can remain; it goes into the heading and the matrix is rebuilt to match.
  double leftover = (inverse * ComputeGlobalFrame(m_lla, m_hpr)).to_euler().z;
  double a = std::fabs(leftover);
  // Angles near 0 and near a full turn both mean agreement: 0.5 or 359.5 degrees is ignored, 10 is
  // corrected.
  if (a > kOneDegree && a < kFullTurnLessOneDegree) {  // false for NaN
    m_hpr.x += leftover;
    SetEarth();
  }
}

void Orientation::Rotate(const Vector3<double>& d) {
  if (!(m_flags & kEarthBound)) {
    // Multiplying on the right turns the object about its own axes.
    m_matrix = m_matrix * M44::create_from_euler(d.x, d.y, d.z);
    SetPolar();
    return;
  }
  m_hpr.x = ring<double>(0, 2 * earth::kPi)(m_hpr.x + d.x);
  m_hpr.y = std::clamp(m_hpr.y + d.y, -kMaxPitch, kMaxPitch);
  m_hpr.z = std::clamp(m_hpr.z + d.z, -earth::kHalfPi, earth::kHalfPi);
  SetEarth();
}

void Orientation::Translate(const Vector3<double>& v) {
  // Multiplying on the left moves along the world's axes, with z reversed; TranslateLocal moves
  // along the object's own.
  m_matrix = M44::create_translate(Vector3<double>(v.x, v.y, -v.z)) * m_matrix;
  SetPolar();
}

void Orientation::TranslateLocal(const Vector3<double>& v) {
  m_matrix = m_matrix * M44::create_translate(v);
  SetPolar();
}

void Orientation::TranslateCurve(const Vector3<double>& v) {
  double k = 1 + m_lla.z;
  // A chord c of a unit circle spans 2 asin(c / 2), so a chord of 1 gives pi/3. The clamp keeps
  // asin's argument in range.
  double u = std::clamp(0.5 * v.x / k, -1.0, 1.0);
  double w = std::clamp(0.5 * v.y / k, -1.0, 1.0);
  m_lla.x += 2 * std::asin(u);
  m_lla.y -= 2 * std::asin(w);
  if (std::fabs(m_lla.y) >= earth::kHalfPi) {  // over a pole: stop there, facing back
    m_lla.y = std::copysign(earth::kHalfPi, m_lla.y);
    m_lla.x = ring<double>(-earth::kPi, earth::kPi)(m_lla.x + earth::kPi);
    m_hpr.x = ring<double>(0, 2 * earth::kPi)(m_hpr.x + earth::kPi);
  }
  m_lla.z += v.z;
  SetEarth();
}

void Orientation::TranslateLocalCurve(const Vector3<double>& v) {
  if (v.length() < earth::kEpsilon) return;
  Vector3<double> P = m_matrix.get_col(3).xyz();
  double R = P.length();
  // Splits the move, taken into world axes, into t towards the centre and Dh along the ground.
  Vector3<double> D = (m_matrix * Vector4<double>(v, 1)).xyz() - P;
  Vector3<double> u = -P / R;
  double t = D.dot(u);
  Vector3<double> Dh = D - u * t;
  M44 Q;
  double along = Dh.length();
  if (along > earth::kEpsilon) {
    Quaternion<double> q;
    // The ground part becomes an arc about the centre: 0.5 at radius 2 turns by 0.25 radians.
    // Turning the whole matrix keeps the object's tilt to the ground.
    q.rotate(along / R, (Dh / along) ^ u);
    Q.rotate(q);
  }
  m_matrix = Q * M44::create_translate(u * t) * m_matrix;
  SetPolar();
}

void Orientation::LookAt(const Vector3<double>& target) {
  Vector3<double> P = m_matrix.get_col(3).xyz();
  Vector3<double> back = P - polar_to_carthesian<double>()(target.x, target.y, target.z);
  // A target at the object's own place, up to rounding, gives no direction.
  if (back.length() < 1e-12 * std::max(1.0, P.length())) return;
  Vector3<double> z = back.normalized();
  // Square to the radial line, so the x axis is level and the object looks at the target without
  // roll.
  Vector3<double> x = P ^ z;
  if (x.length() < earth::kEpsilon) {
    // The target lies on the object's radial line: keep the present x axis
    // as far as it is square to the new z.
    Vector3<double> c0 = m_matrix.get_col(0).xyz();
    x = c0 - z * c0.dot(z);
    if (x.length() < earth::kEpsilon) x = Vector3<double>::arbitrary_normal(z);
  }
  x = x.normalized();
  Vector3<double> y = (z ^ x).normalized();
  // Unit axes replace the old columns, and any scale in them; column 3, the position, stays.
  m_matrix.set_col(0, Vector4<double>(x, 0));
  m_matrix.set_col(1, Vector4<double>(y, 0));
  m_matrix.set_col(2, Vector4<double>(z, 0));
  SetPolar();
}

void Orientation::Scale(const Vector3<double>& s) { m_matrix.scale(Vector4<double>(s, 1)); }

void Orientation::Dump(bool with_matrix) const {
  const double k = earth::kDegreesPerRadian;
  const M44& m = m_matrix;
  double alt = (m_lla.z - 1) * earth::kMetersPerUnit;
  if (!with_matrix) {
    debug::Log("LLA: [%.4f, %.4f, %.4fm], HPR: [%.4f, %.4f, %.4f]\n", m_lla.x * k, m_lla.y * k, alt, m_hpr.x * k, m_hpr.y * k, m_hpr.z * k);
    return;
  }
  debug::Log("LLA: [%.4f, %.4f, %.4fm], HPR: [%.4f, %.4f, %.4f]\n"
             "[%.4f, %.4f, %.4f, %.4f]\n[%.4f, %.4f, %.4f, %.4f]\n"
             "[%.4f, %.4f, %.4f, %.4f]\n[%.4f, %.4f, %.4f, %.4f]\n",
             m_lla.x * k, m_lla.y * k, alt, m_hpr.x * k, m_hpr.y * k, m_hpr.z * k,
             m(0, 0), m(0, 1), m(0, 2), m(0, 3), m(1, 0), m(1, 1), m(1, 2), m(1, 3),
             m(2, 0), m(2, 1), m(2, 2), m(2, 3), m(3, 0), m(3, 1), m(3, 2), m(3, 3));
}

}  // namespace base
