#pragma once
// The view camera: set up once a frame from a pose on the globe and a lens,
// then asked for its matrices, for culling and for screen positions. A plain
// value, copied freely; main thread.
#include <cstdint>
#include <limits>
#include <string>

#include "framework/generic/math/aabr.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/plane.h"
#include "framework/generic/math/vector.h"

namespace base {

class Camera {
 public:
  enum PlaneIndex { kRight, kLeft, kTop, kBottom, kNear, kFar, kPlaneCount };
  enum : uint8_t { kCutInside = 1 << 6 };  // bit 6 of m_cut_flags

  // Until Setup: the eye at the centre, identity matrices, a lens of near
  // distance 1 with no far plane and nothing cut. Every field has a value, so
  // a camera put together by hand (a pass's, a test's) reads no garbage.
  Vector4<double> m_position{0, 0, 0, 1};  // the eye, w = 1
  Vector4<double> m_up;                    // m_position / m_distance
  double m_distance = 0;
  double m_longitude = 0, m_latitude = 0;
  Vector4<double> m_direction;  // xyz: where the camera looks
  double m_heading = 0, m_pitch = 0, m_roll = 0;
  double m_near = 1, m_far = std::numeric_limits<double>::infinity();  // +infinity: no far plane
  double m_fov = 0;  // degrees
  double m_aspect = 1;
  double m_near_multiplier = 1;
  double m_offset_x = 0, m_offset_y = 0;
  Matrix44<double> m_view;           // world to eye
  Matrix44<double> m_view_rotation;  // m_view without its translation
  Matrix44<double> m_frame;          // eye to world
  Matrix44<double> m_projection;
  Matrix44<double> m_projection_inverse;
  Matrix44<double> m_view_projection;
  Plane<double> m_planes[kPlaneCount];  // inside where n . x + d >= 0
  double m_cut_angles[kPlaneCount] = {};
  uint8_t m_plane_in_use[kPlaneCount] = {};
  uint8_t m_cut_flags = 0;  // bits 0-5: planes cutting the last sphere; bit 6 see kCutInside

  // Angles and fov in degrees; distance, near and far in earth units.
  void Setup(double longitude, double latitude, double distance, double heading, double pitch, double roll,
             double fov, double aspect, double offset_x, double offset_y, double near, double far);

  bool IsVisible(const Vector4<double>& p) const;
  // False when the sphere lies wholly outside one plane; records the planes
  // that cut it.
  bool CutSphere(const Vector4<double>& centre, double radius);
  // Whether a box of a local frame, carried into the world by model, can
  // reach the view.
  bool IsVisible(const AABB<double>& box, const Matrix44<double>& model) const;
  // Normalized device coordinates.
  Vector3<double> Project(const Vector4<double>& p) const;
  Vector3<double> ScreenToWorld(const Vector3<double>& s) const;
  // Changes the near distance used in the depth term only.
  void ChangeNearMultiplier(double k);

  operator std::string() const;

 private:
  void UpdatePlanes();
};

}  // namespace base
