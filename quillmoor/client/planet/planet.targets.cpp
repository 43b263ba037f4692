// Where rays meet the loaded terrain: the camera targets and the pick.
#include "quillmoor/client/planet/planet.h"

#include <cmath>

#include "framework/core/global.h"
#include "framework/generic/math/polar.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/misc/geodesy.h"
#include "quillmoor/client/quillmoor.h"

// A secant search along the ray for the point whose distance from the centre
// equals the ground radius under it. Each step that does not shrink the error
// starts again from the ray's crossing with the sphere of the last ground
// radius, so the walk cannot run off along a flat stretch.
bool Planet::ComputeTargetBase(const Vector3<double>& origin, const Vector3<double>& direction, Vector3<double>& target,
                               unsigned iterations, double tolerance) const {
  const double A = origin.length2(), B = 2 * origin.dot(direction);
  double r = GetElevation(Vector2<double>(target.x, target.y));
  double f = target.z - r;
  double prev_t = 0, prev_f = 0, t = 0;
  for (unsigned i = 0; i < iterations; ++i) {
    if (!(std::fabs(f) > tolerance)) break;  // close enough, or not a number
    const double delta = f - prev_f;
    double next_t;
    if (delta > -earth::kEpsilon) {
      const double disc = B * B - 4 * (A - r * r);
      if (disc < 0) return false;  // the ray passes the sphere
      const double u = -B - std::sqrt(disc);
      if (u < 0) return false;  // the sphere is behind, or the origin inside it
      next_t = u / 2;
    } else {
      next_t = (f * prev_t - prev_f * t) / delta;
    }
    const Vector3<double> lla = carthesian_to_polar<double>()(origin + direction * next_t);
    r = GetElevation(Vector2<double>(lla.x, lla.y));
    target = Vector3<double>(lla.x, lla.y, r);
    prev_t = t, prev_f = f;
    t = next_t, f = lla.z - r;
  }
  // A ray that is not a number (a degenerate camera or screen point) hits
  // nothing; it must not come back as a found point.
  return std::isfinite(target.x) && std::isfinite(target.y) && std::isfinite(target.z);
}

bool Planet::ComputeTarget(const Vector3<double>& position, const Vector3<double>& orientation, Vector3<double>& target,
                           unsigned iterations, double tolerance) const {
  const Matrix44<double> frame = base::ComputeGlobalFrame(position, orientation);
  target = position;
  return ComputeTargetBase(frame.get_col(3).xyz(), -frame.get_col(2).xyz(), target, iterations, tolerance);
}

bool Planet::ComputeTarget(const Vector3<double>& screen, Vector3<double>& target, unsigned iterations,
                           double tolerance) const {
  const Vector3<double> eye = m_render_camera.m_position.xyz();
  const Vector3<double> direction = (m_render_camera.ScreenToWorld(screen) - eye).normalized();
  target = carthesian_to_polar<double>()(eye);
  return ComputeTargetBase(eye, direction, target, iterations, tolerance);
}

// The pixel's ray through the loaded terrain (ES 1.1 reads no depth back):
// false where the pixel shows sky, so the callers' fallbacks run.
bool Planet::ComputeTargetPrecise(const Vector2<double>& pixel, Vector3<double>& target) const {
  if (!global::active_quillmoor) return false;
  const AABR<int> rect = global::active_quillmoor->GetRect();
  if (Quillmoor::IsEmpty(rect)) return false;
  const Vector2<double> ndc = rect.normalize2(Vector2<double>(std::trunc(pixel.x), std::trunc(pixel.y)));
  if (!std::isfinite(ndc.x) || !std::isfinite(ndc.y)) return false;
  Vector3<double> hit;
  // Depth 0 lies inside the frustum also without a far plane.
  if (!ComputeTarget(Vector3<double>(ndc.x, ndc.y, 0), hit, kPickSteps, kPickTolerance)) return false;
  target = hit;
  return true;
}
