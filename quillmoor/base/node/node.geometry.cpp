// Bounds, horizon, projected size and visibility of tree nodes.
#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/generic/math/polar.h"
#include "framework/generic/math/sphere.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/misc/geodesy.h"
#include "quillmoor/base/node/node.h"

namespace base {

void Node::recompute_bounding_volumes() {
  polar_to_carthesian<double> p;
  const AABR<double>& r = m_region;
  Vector2<double> c = r.Center();
  const Vector3<double> points[9] = {
      p(r.min.x, r.min.y, 1.0), p(r.max.x, r.min.y, 1.0), p(r.max.x, r.max.y, 1.0),
      p(r.min.x, r.max.y, 1.0), p(c.x, r.min.y, 1.0),     p(c.x, r.max.y, 1.0),
      p(r.min.x, c.y, 1.0),     p(r.max.x, c.y, 1.0),     p(c.x, c.y, 1.0),
  };
  Matrix44<double> inverse = get_inverse_frame();
  m_bounds = AABB<double>();
  for (const Vector3<double>& q : points) {
    m_bounds.Include((inverse * Vector4<double>(q * m_elevation.max, 1)).xyz());
    m_bounds.Include((inverse * Vector4<double>(q * m_elevation.min, 1)).xyz());
  }
  m_centre = (m_frame * Vector4<double>(m_bounds.Center(), 1)).xyz();
  m_radius = (m_bounds.max - m_bounds.min).length() * m_scale * 0.5;

  double top = std::max(m_elevation.max, 1.0);
  double angle = std::acos(1 / top) + m_angular_radius;
  // From pi/2 on the cosine is 0 or negative and there is no horizon point:
  // such a node is never hidden by the horizon test.
  if (angle < earth::kHalfPi)
    m_horizon = p(c.x, c.y, 1.0) * (1 / std::cos(angle));
  else
    m_horizon = Vector3<double>(0, 0, 0);
}

bool Node::is_visible(const Camera& camera) const {
  if (m_level < 2) return true;
  bool has_horizon = m_horizon != Vector3<double>(0, 0, 0);
  if (has_horizon && Sphere::IntersectTestUnit(camera.m_position.xyz(), m_horizon)) return false;
  return camera.IsVisible(m_bounds, m_frame);
}

void Node::recompute_projected_size(const Vector3<double>& eye, double pixels_per_radian) {
  m_projected_size = 0;
  Vector3<double> w = (m_frame * Vector4<double>(m_bounds.Center(), 1)).xyz();
  Vector3<double> half = (m_bounds.max - m_bounds.min) * 0.5;
  double largest = 0;
  for (int i = 0; i < 3; ++i) {
    Vector3<double> v = m_frame.get_col(i).xyz() * (i == 0 ? half.x : i == 1 ? half.y : half.z);
    Vector3<double> a = w - v - eye, b = w + v - eye;
    double la = a.length(), lb = b.length();
    // An end at the eye itself sees the node from inside: as wide as it gets.
    double angle = earth::kPi;
    if (la > 0 && lb > 0) angle = std::acos(std::clamp((a / la).dot(b / lb), -1.0, 1.0));
    largest = std::max(largest, angle);
  }
  double pixels = std::floor(largest * pixels_per_radian);
  // A float beyond the unsigned range does not convert.
  if (!(pixels >= 0)) pixels = 0;
  m_projected_size = pixels >= 4294967295.0 ? 4294967295u : uint32_t(pixels);
}

}  // namespace base
