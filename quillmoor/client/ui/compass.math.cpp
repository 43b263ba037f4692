/*
 * Turns screen points into directions and headings, and computes camera moves on a spherical
 * earth. The picking functions work on plain points and rays; the motion functions convert
 * (longitude, latitude, altitude) to earth-centred vectors and work there. computeMomentum yields
 * a rotation vector in the form rotatedCamera takes, so a measured move can be applied again to a
 * later pose.
 */
#include "quillmoor/client/ui/compass.math.h"

#include <algorithm>
#include <cmath>

#include "framework/generic/math/polar.h"

namespace compass {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kZoomOutPitchFloor = -1.5692255304681018;  // -89.91 degrees
}  // namespace

Vector2<double> to_controller_local_normalized(const Vector2<double>& p, const AABR<int>& r) {
  return Vector2<double>((p.x - r.min.x) / double(r.max.x - r.min.x), (p.y - r.min.y) / double(r.max.y - r.min.y));
}

Vector3<double> get_dir_vector(double fov, double aspect, const Vector2<double>& xy) {
  const double t = std::tan(fov / 2);
  return Vector3<double>(xy.x * t * aspect, xy.y * t, -1);
}

double compass_local_coord_to_heading(const Vector3<double>& p) {
  const double h = std::acos(std::clamp(Vector3<double>(0, 1, 0).dot(p.normalized()), -1.0, 1.0));
  // The angle from +y has no side, so x gives the sign: (-1, 0, 0) yields +pi/2 and (1, 0, 0)
  // yields -pi/2.
  return p.x > 0 ? -h : h;
}

int compass_quarter_by_local_coord(const Vector3<double>& p) {
  // x + y tells the side of one diagonal, y > x the side of the other: (0.2, 0.9) gives 0, and the
  // tie (1, 1) goes to 3.
  if (p.x + p.y > 0) return p.y > p.x ? 0 : 3;
  return p.y > p.x ? 1 : 2;
}

double compass_quarter_heading(int quarter) {
  static const double kHeadings[4] = {0.0, kHalfPi, -kPi, -kHalfPi};
  return kHeadings[quarter & 3];
}

Vector3<double> computeMomentum(const Vector3<double>& a, const Vector3<double>& b) {
  const Vector3<double> A = polar_to_carthesian<double>()(a.x, a.y, kEarthRadius + a.z).normalized();
  const Vector3<double> B = polar_to_carthesian<double>()(b.x, b.y, kEarthRadius + b.z).normalized();
  const Vector3<double> v = A ^ B;
  const double theta = std::asin(std::clamp(v.length(), -1.0, 1.0));
  // Negated so that a NaN angle also ends here, before v is normalised.
  if (!(theta >= 1e-10)) return Vector3<double>(0, 0, 0);
  const Vector3<double> n = v.normalized();
  // Pole damping: high above the earth an axis near the pole axis is pulled onto it.
  const Vector3<double> q(0, n.y > -n.y ? 1 : -1, 0);
  const double t = 1.0 - std::acos(std::clamp(std::fabs(n.y), -1.0, 1.0)) / kHalfPi;
  const double h = std::clamp((a.z + b.z) / 2 / 1000000.0, 0.0, 1.0);
  double w = h * t;
  if (w < 0.3) w = 0;
  // Damping sets in only above w = 0.447, the root of 0.2: a mean altitude of 800 km with t = 0.9
  // gives w = 0.72 and w2 = 0.5184 - 0.2 = 0.318.
  const double w2 = std::clamp(w * w - 0.2, 0.0, 1.0);
  const Vector3<double> m = (n + (q - n) * w2).normalized();
  const double length = w2 != 0 ? theta * std::max(m.y, -m.y) : theta;
  return m * length;
}

Vector4<double> rotatedCamera(double longitude, double latitude, double altitude, double heading, double pitch,
                              double, double mx, double my, double mz) {
  const Vector3<double> m(mx, my, mz);
  const double angle = m.length();
  // With no rotation the axis is arbitrary; a fixed one avoids dividing by zero.
  const Vector3<double> axis = angle > 0 ? m / angle : Vector3<double>(0, 1, 0);
  const Vector3<double> P = polar_to_carthesian<double>()(longitude, latitude, altitude + kEarthRadius);
  const Vector3<double> D =
      polar_ort_to_carthesian_dir(Vector2<double>(longitude, latitude), Vector2<double>(heading, pitch));
  const Vector3<double> P2 = Vector3<double>::rotate(P, axis, angle);
  const Vector3<double> D2 = Vector3<double>::rotate(D, axis, angle);
  const Vector3<double> polar = carthesian_to_polar<double>()(P2);
  return Vector4<double>(polar.x, polar.y, altitude, compute_heading(P2, D2));
}

Vector2<double> compute_zoom_out_pitch_and_altitude(const Vector3<double>& camera, const Vector3<double>& point,
                                                    double a) {
  const Vector3<double> C = polar_to_carthesian<double>()(camera.x, camera.y, kEarthRadius + camera.z);
  const Vector3<double> Z = polar_to_carthesian<double>()(point.x, point.y, kEarthRadius + point.z);
  const Vector3<double> D = (Z - C).normalized();
  const Vector3<double> U = C.normalized();
  const double u = std::acos(std::clamp(D.dot(-U), -1.0, 1.0)) - kHalfPi;
  if (std::sin(u) == 0) return Vector2<double>(u, a);
  const double k = (a - camera.z) / std::fabs(std::sin(u));
  const Vector3<double> C2 = C - D * k;
  const double v = D.dot(-C2.normalized());
  if (v <= 0) return Vector2<double>(u, a);
  const double pitch = std::max(-(kHalfPi - std::acos(std::clamp(v, -1.0, 1.0))), kZoomOutPitchFloor);
  return Vector2<double>(pitch, C2.length() - kEarthRadius);
}

}  // namespace compass
