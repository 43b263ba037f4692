/*
 * Angle helpers: one brings a pair of angles onto a common turn for interpolation, the other snaps
 * a direction vector to a quarter turn of the screen.
 */
#include "framework/pinwheel/shell/angles.h"

#include <algorithm>
#include <cmath>

#include "framework/generic/math/polar.h"

namespace shell {

// Truncation keeps the sign of a: -370 by 360 gives -10.
double float_mod(double a, double b) { return a - std::trunc(a / b) * b; }

std::pair<double, double> interpolateable_angles(std::pair<double, double> ab, bool degrees) {
  const double period = degrees ? 360.0 : 6.283185307179586;
  double a = float_mod(ab.first, period), b = float_mod(ab.second, period);
  // For 350 and 10 degrees the gap is 340, so 10 becomes 370 and interpolation crosses zero.
  if (std::fabs(a - b) > period / 2) {
    if (a < b) a += period;
    else b += period;
  }
  return {a, b};
}

double snapped_screen_angle(const Vector3<double>& g, double current) {
  constexpr double kPi = 3.141592653589793;
  // Too little of the vector lies in the screen plane; the negated test also catches a zero vector
  // before setlength.
  if (!(std::fabs(g.z) < 1.5 * std::sqrt(g.x * g.x + g.y * g.y))) return current;
  Vector3<double> u(g.x, g.y, 0);
  u.setlength(1.0);
  const double c1 = std::clamp(u.y, -1.0, 1.0), c2 = std::clamp(u.x, -1.0, 1.0);
  const double theta = c1 > 0 ? std::acos(c2) : -std::acos(c2);
  const double a = -theta - kPi / 2;
  const Vector3<double> wanted(std::cos(a), std::sin(a), 0);
  // The 55-degree reaches overlap, so the order decides: 50 degrees snaps to 0.
  for (double c : {0.0, kPi / 2, kPi, -kPi / 2}) {
    if (std::acos(cos_angle_between_vectors(Vector3<double>(std::cos(c), std::sin(c), 0), wanted)) <
        0.9599310885968813)  // 55 degrees
      return c;
  }
  return current;
}

}  // namespace shell
