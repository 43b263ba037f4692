// The client's conversions between pixels and places on the globe, the
// picks, and the camera placement that keeps a grabbed point under a pixel.
// Every pick is a ray walked through the loaded terrain on the CPU: ES 1.1
// cannot read the depth buffer back.
#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/core/global.h"
#include "framework/generic/math/polar.h"
#include "framework/generic/math/sphere.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/misc/geodesy.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/client/quillmoor.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kR = earth::kMetersPerUnit;
constexpr double kTwoPi = 2 * earth::kPi;
// Within 7.5 degrees of a pole headings swing too fast to search.
constexpr double kPoleDeadzoneAngle = 0.1308996938995747;
// A camera looking straight down has no forward direction on the ground, so
// the placement and the horizon point tilt it by a hair.
constexpr double kSolverNadirPitch = -1.5692255304681018;
constexpr double kTangentNadirPitch = -89.99 * earth::kRadiansPerDegree;
// Shorter unit vectors count as no direction.
constexpr double kDegenerate = 1e-7;

Vector3<double> NoPoint() { return Vector3<double>(kInf, kInf, kInf); }

// The view ray through n (in [0, 1] over the rectangle) of a camera frame
// whose lens sits centred: fov vertical, in radians.
Vector3<double> PixelRay(const Matrix44<double>& frame, double fov, double aspect, const Vector2<double>& n) {
  const double t = std::tan(0.5 * fov), tx = t * aspect;
  return (frame * Vector4<double>(tx * (2 * n.x - 1), t * (2 * n.y - 1), -1, 0)).xyz().normalized();
}

// Where the ray from eye along the unit dir first meets the sphere of radius
// r about the centre; on a miss, where the vertical plane of the ray touches
// that sphere (the horizon in the ray's azimuth). False for a ray straight up
// that misses: it has no azimuth.
bool HitOrHorizon(const Vector3<double>& eye, const Vector3<double>& dir, double r, Vector3<double>& out, bool& hit) {
  hit = Sphere(Vector3<double>(), r).IntersectRay(eye, dir, out);
  if (hit) return true;
  const double D = eye.length();
  const Vector3<double> up = eye / D;
  const Vector3<double> across = project_vector_onto_plane(dir, up);
  if (across.length() <= kDegenerate) return false;
  const double a = std::acos(std::clamp(r / D, -1.0, 1.0));
  out = (up * std::cos(a) + across.normalized() * std::sin(a)) * r;
  return true;
}

// ---- the placement solver's circle of poses ----

// A base camera position and a point on its forward axis, turned together
// about an axis through the centre.
struct PoseCircle {
  Vector3<double> base, target, axis;
};

// The pose turned by angle; its heading when asked (the target's part across
// the radial of pos is the forward direction on the ground), else 2 pi.
double RotateBasePos(const PoseCircle& c, double angle, Vector3<double>& pos, Vector3<double>& target,
                     bool with_heading) {
  pos = Vector3<double>::rotate(c.base, c.axis, angle);
  target = Vector3<double>::rotate(c.target, c.axis, angle);
  return with_heading ? compute_heading(pos, target) : kTwoPi;
}

// The angle whose forward direction on the ground is closest to wanted: a
// grid of 200 steps, refined by grids of 16 round the best.
double FindClosestDirection(const PoseCircle& c, const Vector3<double>& wanted, double lo, double hi, int depth) {
  if (lo > hi || depth > 10) return lo;
  const int steps = depth == 0 ? 200 : 16;
  const double step = (hi - lo) / steps;
  double best = lo, best_cos = -1.0;
  for (int i = 0; i <= steps; ++i) {
    const double a = lo + i * step;
    Vector3<double> p, t;
    RotateBasePos(c, a, p, t, false);
    const double k = cos_angle_between_vectors(project_vector_onto_plane(t - p, p), wanted);
    if (k > best_cos) best_cos = k, best = a;
  }
  if (step < 0.0001) return best;
  return FindClosestDirection(c, wanted, std::max(lo, best - step), std::min(hi, best + step), depth + 1);
}

// (angle, difference of its heading from the wanted one).
Vector2<double> FindClosestHeading(const PoseCircle& c, double wanted, double lo, double hi, int depth) {
  if (lo > hi || depth > 10) return Vector2<double>(lo, kTwoPi);
  const double step = (hi - lo) * 0.0625;
  double best = lo, best_diff = kTwoPi;
  for (int i = 0; i <= 16; ++i) {
    const double a = lo + i * step;
    Vector3<double> p, t;
    const double d = heading_diff(wanted, RotateBasePos(c, a, p, t, true));
    if (d < best_diff) best_diff = d, best = a;
  }
  if (step < 0.001) return Vector2<double>(best, best_diff);
  return FindClosestHeading(c, wanted, std::max(lo, best - step), std::min(hi, best + step), depth + 1);
}

// Every pose at the given altitude, pitch and roll from which the grabbed
// point (longitude, latitude, altitude in metres) lies under the pixel n: a
// reference camera casts the pixel's ray to the sphere of the grabbed point's
// radius (its horizon on a miss), the whole configuration turns so that this
// point lands on the grabbed one, and any turn about the axis through the
// grabbed point keeps it there. Metres; a zero axis when it degenerates.
PoseCircle GetPossiblePositionsCircle(const Vector3<double>& orientation, double altitude, double fov, double aspect,
                                      const Vector2<double>& n, const Vector3<double>& grabbed) {
  PoseCircle c;
  const double pitch = std::fabs(orientation.y + earth::kHalfPi) < 0.001 ? kSolverNadirPitch : orientation.y;
  const double cam_r = kR + altitude, grab_r = kR + grabbed.z;
  const Matrix44<double> frame = base::ComputeGlobalFrame(0, 0, cam_r, orientation.x, pitch, orientation.z);
  const Vector3<double> eye = frame.get_col(3).xyz();
  Vector3<double> hit;
  bool on_sphere;
  if (!(grab_r > 0) || !HitOrHorizon(eye, PixelRay(frame, fov, aspect, n), grab_r, hit, on_sphere)) return c;
  const Vector3<double> g = polar_to_carthesian<double>()(grabbed.x, grabbed.y, 1.0);
  const Vector3<double> h = hit.normalized();
  Vector3<double> k = h ^ g;
  double s = k.length();
  const double cs = h.dot(g);
  if (s > kDegenerate) {
    k = k / s;
  } else if (cs < 0) {
    k = Vector3<double>::arbitrary_normal(h);  // half a turn about any axis across h
  } else {
    k = g, s = 0;  // already there
  }
  const double angle = std::atan2(s, cs);
  const Vector3<double> forward = -frame.get_col(2).xyz();
  c.base = Vector3<double>::rotate(eye, k, angle);
  c.target = Vector3<double>::rotate(eye + forward * cam_r, k, angle);
  c.axis = g;
  return c;
}

// The turn of the circle whose forward direction best continues the current
// view; away from the poles, within the search width round it, the one whose
// heading comes closest to the wanted heading or its opposite. Answers
// (longitude, latitude, heading).
Vector3<double> GetOptimalCamPosition(const PoseCircle& c, double grabbed_latitude, double wanted_heading, double width,
                                      double camera_latitude, const Vector3<double>& view_dir) {
  double angle = FindClosestDirection(c, view_dir, -earth::kPi - 0.1, earth::kPi - 0.1, 0);
  if (earth::kHalfPi - std::fabs(camera_latitude) > kPoleDeadzoneAngle &&
      earth::kHalfPi - std::fabs(grabbed_latitude) > 2 * kPoleDeadzoneAngle) {
    const double lo = angle - width / 2, hi = angle + width / 2;
    const Vector2<double> ahead = FindClosestHeading(c, wanted_heading, lo, hi, 0);
    const double back = wanted_heading > 0 ? wanted_heading - earth::kPi : wanted_heading + earth::kPi;
    const Vector2<double> behind = FindClosestHeading(c, back, lo, hi, 0);
    angle = behind.y < ahead.y ? behind.x : ahead.x;
  }
  Vector3<double> pos, target;
  const double heading = RotateBasePos(c, angle, pos, target, true);
  const Vector3<double> lla = carthesian_to_polar<double>()(pos);
  return Vector3<double>(lla.x, lla.y, heading);
}

}  // namespace

// The depth window the planet draws into runs from 0.2 to 1.0.
Vector3<double> Quillmoor::Pick(double depth, Vector2<int> pixel, const Matrix44<double>& m) const {
  const AABR<int> rect = GetRect();
  if (IsEmpty(rect)) return NoPoint();
  const Vector2<double> n = rect.normalize(Vector2<double>(pixel.x, pixel.y));
  Vector4<double> w = m * Vector4<double>(2 * n.x - 1, 2 * n.y - 1, 2 * ((depth - 0.2) / 0.8) - 1, 1);
  // Depth 1.0 without a far plane lies at infinity: sky.
  if (!(std::fabs(w.w) > 0)) return NoPoint();
  const Vector3<double> p = w.xyz() / w.w;
  const Vector3<double> lla = carthesian_to_polar<double>()(p);
  if (!std::isfinite(lla.x) || !std::isfinite(lla.y)) return NoPoint();
  return Vector3<double>(lla.x * earth::kDegreesPerRadian, lla.y * earth::kDegreesPerRadian,
                         (lla.z - 1) * earth::kMetersPerUnit);
}

Vector3<double> Quillmoor::Pick(Vector2<int> pixel, const Matrix44<double>& m) const {
  const AABR<int> rect = GetRect();
  const Planet* planet = global::active_planet;
  if (IsEmpty(rect) || !planet) return NoPoint();
  const Vector2<double> ndc = rect.normalize2(Vector2<double>(pixel.x, pixel.y));
  // Two points of the pixel's ray: on the near plane and beyond it (depth 0
  // stays finite also without a far plane).
  const Vector4<double> a = m * Vector4<double>(ndc.x, ndc.y, -1, 1);
  const Vector4<double> b = m * Vector4<double>(ndc.x, ndc.y, 0, 1);
  if (!(std::fabs(a.w) > 0) || !(std::fabs(b.w) > 0)) return NoPoint();
  const Vector3<double> origin = a.xyz() / a.w;
  const Vector3<double> dir = (b.xyz() / b.w - origin).normalized();
  Vector3<double> target = carthesian_to_polar<double>()(origin);
  if (!planet->ComputeTargetBase(origin, dir, target, Planet::kPickSteps, Planet::kPickTolerance)) return NoPoint();
  return Vector3<double>(target.x * earth::kDegreesPerRadian, target.y * earth::kDegreesPerRadian,
                         (target.z - 1) * earth::kMetersPerUnit);
}

bool Quillmoor::ScreenToWorld(Vector2<int> pixel, Vector2<double>& out, double altitude) const {
  const AABR<int> rect = GetRect();
  if (IsEmpty(rect)) return false;
  const Vector2<double> n = rect.normalize(Vector2<double>(pixel.x, pixel.y));
  const Vector3<double> eye = m_camera.m_position.xyz();
  const Vector3<double> dir =
      PixelRay(m_camera.m_frame, m_camera.m_fov * earth::kRadiansPerDegree, m_camera.m_aspect, n);
  Vector3<double> hit;
  // The first crossing ahead of the eye: the line's crossing behind the
  // camera is not what the pixel shows.
  if (!Sphere(Vector3<double>(), 1 + altitude * (1 / earth::kMetersPerUnit)).IntersectRay(eye, dir, hit)) return false;
  const Vector3<double> lla = carthesian_to_polar<double>()(hit);
  out = Vector2<double>(lla.x * earth::kDegreesPerRadian, lla.y * earth::kDegreesPerRadian);
  return true;
}

void Quillmoor::ScreenToWorldAsync(PickCallback callback, handle::Handle handle, const Vector2<int>& pixel,
                                   PickDiscard discard) {
  tScrToWldAsync pick;
  pick.callback = callback;
  pick.discard = discard;
  pick.handle = handle;
  pick.pixel = pixel;
  m_async_picks.push_back(pick);
}

// Issued picks keep the camera of the frame they were asked in; nothing is
// read back, so no screen query is made and `issued` marks them.
void Quillmoor::ProcessScreenToWorld(const base::Camera& camera) {
  for (tScrToWldAsync& pick : m_async_picks) {
    if (pick.issued) continue;
    pick.matrix = camera.m_frame * camera.m_projection_inverse;
    pick.issued = true;
  }
}

// In queue order; the first pick not yet issued holds back the later ones.
void Quillmoor::CompleteAsyncPicks() {
  while (!m_async_picks.empty() && m_async_picks.front().issued) {
    const tScrToWldAsync pick = m_async_picks.front();
    m_async_picks.pop_front();
    const Vector3<double> result = Pick(pick.pixel, pick.matrix);
    if (pick.callback) pick.callback(pick.handle, result);
  }
}

bool Quillmoor::WorldToScreen(const Vector3<double>& p, Vector2<double>& out) const {
  const AABR<int> rect = GetRect();
  if (IsEmpty(rect)) return false;
  const Vector4<double> q(polar_to_carthesian<double>()(p.x, p.y, p.z), 1);
  if (!m_camera.IsVisible(q)) return false;
  const Vector3<double> c = m_camera.Project(q);
  out = rect.interpolate(Vector2<double>((c.x + 1) / 2, (c.y + 1) / 2));
  return true;
}

bool Quillmoor::WorldToScreen(const Vector3<double>& p, Vector2<int>& out) const {
  Vector2<double> d;
  if (!WorldToScreen(p, d)) return false;
  out = Vector2<int>(int(d.x), int(d.y));
  return true;
}

bool Quillmoor::ComputeNewCoords(const Vector3<double>& position, const Vector3<double>& orientation,
                                 const Vector2<double>& /*first_pixel*/, const Vector2<double>& pixel,
                                 const Vector3<double>& grabbed, double wanted_heading, double search_width,
                                 Vector3<double>& new_position, Vector3<double>& new_orientation) {
  static Vector2<double> prev_drag_screen_pos(-1, -1);
  static Vector3<double> prev_initial_cam_coords(-1, -1, -1);
  static Vector3<double> prev_cam_position, prev_cam_orientation;
  AABR<int> rect = GetRect();
  if (IsEmpty(rect)) return false;
  if (pixel == prev_drag_screen_pos && position == prev_initial_cam_coords) {
    new_position = prev_cam_position;
    new_orientation = prev_cam_orientation;
    return true;
  }
  prev_initial_cam_coords = position;
  rect = rect - rect.min;
  const Vector3<double> view_dir = polar_dir_to_carthesian_projected_dir(
      Vector2<double>(m_camera.m_longitude, m_camera.m_latitude), m_camera.m_heading);
  const Vector2<double> n = rect.normalize(pixel);
  const PoseCircle circle = GetPossiblePositionsCircle(
      orientation, position.z, m_camera.m_fov * earth::kRadiansPerDegree, m_camera.m_aspect, n, grabbed);
  Vector3<double> result(position.x, position.y, orientation.x);
  if (circle.axis != Vector3<double>())
    result = GetOptimalCamPosition(circle, grabbed.y, wanted_heading, search_width, m_camera.m_latitude, view_dir);
  new_position = Vector3<double>(result.x, result.y, position.z);
  new_orientation = Vector3<double>(result.z, orientation.y, orientation.z);
  prev_cam_position = new_position;
  prev_cam_orientation = new_orientation;
  prev_drag_screen_pos = pixel;
  return true;
}

// The pixel's true ray: on the earth, the point it meets; past the earth, the
// horizon point in the ray's azimuth. The third result is the ray's rise
// above the line to that point, as the compass reads it: d tan(theta - (pi/2
// - a)) with d the distance to the point (or the tangent length), a =
// atan(d / R) and theta the ray's angle from the direction to the centre.
bool Quillmoor::ComputeIntersectionOrTangentCoord(const Vector2<int>& pixel, Vector3<double>& out) const {
  const AABR<int> rect = GetRect();
  if (IsEmpty(rect)) return false;
  const base::Camera& c = m_camera;
  const double pitch =
      std::fabs(c.m_pitch + earth::kHalfPi) < 0.01 * earth::kRadiansPerDegree ? kTangentNadirPitch : c.m_pitch;
  const double D = c.m_distance * kR;
  const Matrix44<double> frame = base::ComputeGlobalFrame(c.m_longitude, c.m_latitude, D, c.m_heading, pitch, c.m_roll);
  const Vector3<double> eye = frame.get_col(3).xyz();
  const Vector2<double> n = rect.normalize(Vector2<double>(pixel.x, pixel.y));
  Vector3<double> dir = PixelRay(frame, c.m_fov * earth::kRadiansPerDegree, c.m_aspect, n);
  Vector3<double> point;
  bool hit;
  if (!HitOrHorizon(eye, dir, kR, point, hit)) {
    // Straight up: the horizon ahead of the camera.
    const Vector3<double> ahead =
        polar_dir_to_carthesian_projected_dir(Vector2<double>(c.m_longitude, c.m_latitude), c.m_heading);
    HitOrHorizon(eye, ahead, kR, point, hit);
  }
  const double d = hit ? (point - eye).length() : std::sqrt(std::max(D * D - kR * kR, 0.0));
  const double a = std::atan(d / kR);
  const double theta = std::acos(cos_angle_between_vectors(dir, -eye));
  const Vector3<double> lla = carthesian_to_polar<double>()(point);
  out = Vector3<double>(lla.x, lla.y, d * std::tan(theta - (earth::kHalfPi - a)));
  return true;
}
