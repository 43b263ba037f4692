/*
 * Converts between poses on the globe and matrices, and does the great-circle and region
 * arithmetic that goes with them. A pose's frame is a product of a turn to the place, a shift out
 * from the centre and the attitude; the inverses undo these in reverse order, and the functions
 * that read a pose back use them to strip the place from a matrix. The great-circle helpers go to
 * Cartesian vectors, work there with dot and cross products, and convert the result back.
 */
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/misc/geodesy.h"

#include <algorithm>
#include <cmath>

#include "framework/generic/math/polar.h"

namespace base {

namespace {
typedef Matrix44<double> M44;
}  // namespace

M44 ComputeGlobalFrame(double lon, double lat, double d, double h, double p, double r) {
  // Read from the right: the attitude turns the object about its own origin, the shift lifts it d
  // along +y, and the last turn carries it to its longitude and latitude. Another order would
  // swing the object about the globe's centre.
  return M44::create_from_euler(lon, earth::kHalfPi - lat, 0) * M44::create_translate(Vector3<double>(0, d, 0)) *
         M44::create_from_euler(h, p, r);
}

M44 ComputeGlobalFrame(const Vector3<double>& lla, const Vector3<double>& hpr) {
  return ComputeGlobalFrame(lla.x, lla.y, lla.z, hpr.x, hpr.y, hpr.z);
}

M44 ComputeGlobalFrame(double lon, double lat) {
  return M44::create_from_euler(lon, earth::kHalfPi - lat, 0) * M44::create_translate(Vector3<double>(0, 1, 0));
}

M44 ComputeGlobalFrameInverse(double lon, double lat, double d, double h, double p, double r) {
  return M44::create_from_euler_inverse(h, p, r) * ComputeGlobalFrameInverse(lon, lat, d);
}

M44 ComputeGlobalFrameInverse(double lon, double lat, double d) {
  return M44::create_translate(Vector3<double>(0, -d, 0)) * M44::create_from_euler_inverse(lon, earth::kHalfPi - lat, 0);
}

M44 ComputeLocalFrame(double x, double y, double z, double h, double p, double r) {
  return M44::create_translate(Vector3<double>(x, y, z)) * M44::create_from_euler(h, p, r);
}

void ComputeFromGlobalFrame(const M44& m, Vector3<double>& lla, Vector3<double>& hpr) {
  // The translation column alone gives the place. Removing that place from m leaves just the
  // attitude, from which the angles are read.
  lla = carthesian_to_polar<double>()(m.get_col(3).xyz());
  hpr = (ComputeGlobalFrameInverse(lla.x, lla.y, lla.z) * m).to_euler();
}

void ComputeFromGlobalFrameFixedRoll(const M44& m, Vector3<double>& lla, Vector3<double>& hpr) {
  lla = carthesian_to_polar<double>()(m.get_col(3).xyz());
  // hpr.z is an input here, so the caller must set it to the wanted roll first.
  hpr = (ComputeGlobalFrameInverse(lla.x, lla.y, lla.z) * m).to_euler_fixed_roll(hpr.z);
}

Vector2<double> ComputeHeadingPitch(const Vector3<double>& d) {
  // Straight up or down has no heading, so 0 is given. Otherwise heading grows from -z towards -x:
  // (-1, 0, 0) gives pi/2.
  double heading = 1 - std::fabs(d.y) < earth::kEpsilon ? 0.0 : std::atan2(-d.x, -d.z);
  // A direction a rounding step longer than 1 must not make the pitch NaN.
  return Vector2<double>(heading, std::asin(std::clamp(d.y, -1.0, 1.0)));
}

Vector3<double> ComputeHeadingPitchDistance(double lon, double lat, double d, double h, double p, double r,
                                            double tlon, double tlat, double td) {
  // The target is brought into the pose's own frame, so the angles are relative to its attitude
  // and not to north and the horizon.
  Vector4<double> q = ComputeGlobalFrameInverse(lon, lat, d, h, p, r) *
                      Vector4<double>(polar_to_carthesian<double>()(tlon, tlat, td), 1);
  double s = q.length3();
  // A target at the pose's own place has no direction, and dividing by s would fail.
  if (s <= earth::kEpsilon) return Vector3<double>(0, 0, 0);
  Vector2<double> hp = ComputeHeadingPitch(q.xyz() / s);
  return Vector3<double>(hp.x, hp.y, s);
}

Vector2<double> ComputeArcPoint(double lon1, double lat1, double lon2, double lat2, double max_angle) {
  Vector3<double> a = polar_to_carthesian<double>()(lon1, lat1, 1.0);
  Vector3<double> b = polar_to_carthesian<double>()(lon2, lat2, 1.0);
  // Clamped both ways: nearly antipodal points round below -1.
  double angle = std::acos(std::clamp(a.dot(b), -1.0, 1.0));
  // Near enough to reach: the end point itself is returned, so repeated steps finish on it without
  // overshooting. Along the equator from 0 to 1 with max_angle 0.25, the result is longitude 0.25.
  if (angle <= max_angle) return Vector2<double>(lon2, lat2);
  Vector3<double> k = a ^ b;
  // Antipodal points have no single great circle between them: any one will do.
  k = k.length() < earth::kEpsilon ? Vector3<double>::arbitrary_normal(a) : k.normalized();
  Vector3<double> q = carthesian_to_polar<double>()(Vector3<double>::rotate(a, k, max_angle));
  return Vector2<double>(q.x, q.y);
}

Vector3<double> ComputeRotatedPoint(const Vector3<double>& a, const Vector3<double>& b, const Vector3<double>& c) {
  Vector3<double> A = polar_to_carthesian<double>()(a.x, a.y, a.z);
  Vector3<double> B = polar_to_carthesian<double>()(b.x, b.y, b.z);
  Vector3<double> C = polar_to_carthesian<double>()(c.x, c.y, c.z);
  double cos = A.dot(B) / (A.length() * B.length());
  // Also catches the NaN that a zero-length a or b gives; c then comes back unchanged.
  if (!(cos >= -1 && cos <= 1)) cos = 1;
  // Parallel directions need no turn, and opposite ones fix no single axis, so c is returned as it
  // is in both cases.
  if (1 - std::fabs(cos) < earth::kEpsilon) return c;
  Vector3<double> k = A ^ B;
  // atan2 keeps the angle right beyond 90 degrees, where asin of the sine
  // would give the supplementary angle.
  double angle = std::atan2(k.length(), A.dot(B));
  return carthesian_to_polar<double>()(Vector3<double>::rotate(C, k.normalized(), angle));
}

AABR<double> GetSubRegion(const AABR<double>& r, unsigned index) {
  Vector2<double> c = r.Center();
  // From 4 on, index - 4 holds two bits: bit 0 picks the east half and bit 1 the north, so 7 is
  // north-east.
  switch (index) {
    case 0: return AABR<double>(r.min.x, r.min.y, r.max.x, c.y);
    case 1: return AABR<double>(r.min.x, c.y, r.max.x, r.max.y);
    case 2: return AABR<double>(r.min.x, r.min.y, c.x, r.max.y);
    case 3: return AABR<double>(c.x, r.min.y, r.max.x, r.max.y);
    case 4: return AABR<double>(r.min.x, r.min.y, c.x, c.y);
    case 5: return AABR<double>(c.x, r.min.y, r.max.x, c.y);
    case 6: return AABR<double>(r.min.x, c.y, c.x, r.max.y);
    case 7: return AABR<double>(c.x, c.y, r.max.x, r.max.y);
    default: return AABR<double>();
  }
}

Vector4<Vector3<double> > ComputeCornerVertices(const AABR<double>& r) {
  polar_to_carthesian<double> p;
  return Vector4<Vector3<double> >(p(r.min.x, r.min.y, 1.0), p(r.max.x, r.min.y, 1.0), p(r.max.x, r.max.y, 1.0),
                                   p(r.min.x, r.max.y, 1.0));
}

void TransformElevation(float* grid, Vector2<int> size, double scale, double bias) {
  if (size.x <= 0 || size.y <= 0) return;
  // Widened before multiplying, so a large grid cannot overflow int.
  size_t count = size_t(size.x) * size_t(size.y);
  for (size_t i = 0; i < count; ++i) grid[i] = float(double(grid[i]) * scale + bias);
}

}  // namespace base
