/*
 * Turns a pose on the globe and a lens into the matrices and clip planes of one view, then culls
 * and projects with them. Setup must come first: it builds the eye-to-world frame, inverts it into
 * the view, multiplies that by the projection and has UpdatePlanes take the planes from the
 * product. The point, sphere and box tests work from those planes, while Project and ScreenToWorld
 * go through the matrices. CutSphere also leaves its findings in m_cut_flags and m_cut_angles,
 * where the next call replaces the flags.
 */
#include "quillmoor/base/misc/camera.h"

#include <cmath>
#include <limits>

#include "framework/core/string/formatted.string.h"
#include "framework/generic/math/polar.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/misc/geodesy.h"

namespace base {

namespace {
bool IsInfinite(double far) { return far == std::numeric_limits<double>::infinity(); }
}  // namespace

void Camera::Setup(double longitude, double latitude, double distance, double heading, double pitch, double roll,
                   double fov, double aspect, double offset_x, double offset_y, double near, double far) {
  // Drops the inside mark of the last sphere tested; its plane bits stay until the next CutSphere.
  m_cut_flags &= uint8_t(~kCutInside);
  m_fov = fov;
  m_aspect = aspect;
  m_near = near;
  m_far = far;
  m_offset_x = offset_x;
  m_offset_y = offset_y;
  m_near_multiplier = 1.0;

  const double k = earth::kRadiansPerDegree;
  m_longitude = longitude * k;
  m_latitude = latitude * k;
  m_heading = heading * k;
  m_pitch = pitch * k;
  m_roll = roll * k;
  m_distance = distance;

  m_position = Vector4<double>(polar_to_carthesian<double>()(m_longitude, m_latitude, m_distance), 1);
  m_frame = ComputeGlobalFrame(m_longitude, m_latitude, m_distance, m_heading, m_pitch, m_roll);
  m_view = m_frame;
  m_view.inverse_orthonormal();
  m_view_rotation = m_view;
  m_view_rotation.set_col(3, Vector4<double>(0, 0, 0, 1));
  // The rows of the view are the eye's axes in the world, and the eye looks along its -z. The w
  // part comes from the translation, so only xyz is a direction.
  m_direction = -m_view.row(2);
  m_up = m_position / m_distance;

  for (int i = 0; i < kPlaneCount; ++i) m_plane_in_use[i] = 1;
  double n = m_near * m_near_multiplier;
  double fov_rad = m_fov * k;
  if (IsInfinite(m_far)) {
    m_projection.perspective_projection3(fov_rad, m_aspect, m_offset_x, m_offset_y, n);
    m_projection_inverse.perspective_projection_inverse3(fov_rad, m_aspect, m_offset_x, m_offset_y, n);
    m_plane_in_use[kFar] = 0;
  } else {
    m_projection.perspective_projection3(fov_rad, m_aspect, m_offset_x, m_offset_y, n, m_far);
    m_projection_inverse.perspective_projection_inverse3(fov_rad, m_aspect, m_offset_x, m_offset_y, n, m_far);
  }
  m_view_projection = m_projection * m_view;
  UpdatePlanes();
}

void Camera::UpdatePlanes() {
  // In clip space a point is in view while x, y and z lie between -w and w. Each bound, such as w
  // - x >= 0 on the right, is a sum or difference of two rows and so a plane in world space. The
  // rows must follow the order of PlaneIndex.
  const Matrix44<double>& m = m_view_projection;
  const Vector4<double> rows[kPlaneCount] = {m.row(3) - m.row(0), m.row(3) + m.row(0), m.row(3) - m.row(1),
                                             m.row(3) + m.row(1), m.row(3) + m.row(2), m.row(3) - m.row(2)};
  for (int i = 0; i < kPlaneCount; ++i) {
    m_planes[i] = Plane<double>(rows[i].xyz(), rows[i].w);
    // Unit normals make n . x + d a true distance, which CutSphere compares with a radius.
    m_planes[i].normalize();
  }
  // Without a far plane r3 - r2 has no normal: normalizing it gives 0/0.
  // An explicit always-inside plane keeps every test sound without leaning
  // on NaN comparisons.
  if (!m_plane_in_use[kFar]) m_planes[kFar] = Plane<double>(Vector3<double>(0, 0, 0), 1);
}

bool Camera::IsVisible(const Vector4<double>& p) const {
  for (int i = 0; i < kPlaneCount; ++i)
    if (m_planes[i].n.dot(p.xyz()) + m_planes[i].d < 0) return false;
  return true;
}

bool Camera::CutSphere(const Vector4<double>& centre, double radius) {
  m_cut_flags &= 0x80;
  for (int i = 0; i < kPlaneCount; ++i) {
    if (!m_plane_in_use[i]) continue;  // the missing far plane cuts nothing
    double s = m_planes[i].n.dot(centre.xyz()) + m_planes[i].d;
    if (s < -radius) return false;
    if (s < radius) {
      m_cut_flags |= uint8_t(1 << i);
      // The angle from the plane's inward normal within which the sphere's surface is inside: pi/2
      // when the plane passes through the centre, 2pi/3 when s is half the radius. It means
      // something only while the plane's bit is set.
      m_cut_angles[i] = std::acos(-s / radius);
    }
  }
  m_cut_flags |= kCutInside;
  return true;
}

// Clips the box against one plane after another, shortening it along its own axes. What is cut off
// lies outside the plane, so nothing visible is lost, and later planes test only the remainder.
bool Camera::IsVisible(const AABB<double>& box, const Matrix44<double>& model) const {
  static const int kOther[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  Vector3<double> C = (model * Vector4<double>(box.Center(), 1)).xyz();
  Vector3<double> half = (box.max - box.min) * 0.5;
  Vector3<double> A[3] = {model.get_col(0).xyz() * half.x, model.get_col(1).xyz() * half.y,
                          model.get_col(2).xyz() * half.z};
  for (int p = 0; p < kPlaneCount; ++p) {
    if (!m_plane_in_use[p]) continue;
    const Plane<double>& plane = m_planes[p];
    for (int i = 0; i < 3; ++i) {
      // The reach of the other two axes towards the plane, so e1 and e2 are the greatest signed
      // distances on the box's two end faces.
      double r = std::fabs(plane.n.dot(A[kOther[i][0]])) + std::fabs(plane.n.dot(A[kOther[i][1]]));
      Vector3<double> P1 = C - A[i], P2 = C + A[i];
      double e1 = plane.n.dot(P1) + plane.d + r;
      double e2 = plane.n.dot(P2) + plane.d + r;
      if (e1 <= 0 && e2 <= 0) return false;
      if (e1 >= 0 && e2 >= 0) continue;
      // The centre line crosses the plane: keep the part inside and go on
      // with the smaller box.
      Vector3<double> X = P1 + (P2 - P1) * (e1 / (e1 - e2));
      // With e1 = 3 and e2 = -1, X lies three quarters of the way from P1 to P2, and P1's side is
      // kept.
      if (e1 > 0)
        P2 = X;
      else
        P1 = X;
      A[i] = (P2 - P1) * 0.5;
      C = (P1 + P2) * 0.5;
    }
  }
  return true;
}

Vector3<double> Camera::Project(const Vector4<double>& p) const {
  Vector4<double> q = m_view_projection * p;
  return Vector3<double>(q.x / q.w, q.y / q.w, q.z / q.w);
}

Vector3<double> Camera::ScreenToWorld(const Vector3<double>& s) const {
  Vector4<double> q = m_frame * (m_projection_inverse * Vector4<double>(s, 1));
  q.hdiv();
  return q.xyz();
}

// Scales Setup's m_near, so repeated calls do not add up. The planes and m_projection_inverse stay
// as Setup made them.
void Camera::ChangeNearMultiplier(double k) {
  m_near_multiplier = k;
  double n = m_near * k;
  if (IsInfinite(m_far)) {
    // For an endless far distance the (2, 2) term tends to -1 whatever n is, so only this one
    // changes.
    m_projection(2, 3) = -2 * n;
  } else {
    // The depth rows of the finite form, so the far plane stays at m_far.
    m_projection(2, 2) = -(m_far + n) / (m_far - n);
    m_projection(2, 3) = -2 * m_far * n / (m_far - n);
  }
  m_view_projection = m_projection * m_view;
}

Camera::operator std::string() const {
  const double k = earth::kDegreesPerRadian;
  return core::FormattedString::Build(
      "FOV: %3.2f\nLatitude:  %c%3.4f\nLongitude: %c%3.4f\nAltitude: %5.2f\nHeading: %3.2f\nPitch: %3.2f\nRoll: %3.2f\n",
      m_fov, m_latitude > 0 ? 'N' : 'S', std::fabs(m_latitude * k), m_longitude > 0 ? 'E' : 'W',
      std::fabs(m_longitude * k), (m_distance - 1) * earth::kMetersPerUnit, m_heading * k, m_pitch * k, m_roll * k);
}

}  // namespace base
