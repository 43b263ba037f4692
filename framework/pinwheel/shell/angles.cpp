#include "framework/pinwheel/shell/angles.h"

#include <cmath>

namespace shell {

double float_mod(double a, double b) { return a - std::trunc(a / b) * b; }

std::pair<double, double> interpolateable_angles(std::pair<double, double> ab, bool degrees) {
  const double period = degrees ? 360.0 : 6.283185307179586;
  double a = float_mod(ab.first, period), b = float_mod(ab.second, period);
  if (std::fabs(a - b) > period / 2) {
    if (a < b) a += period;
    else b += period;
  }
  return {a, b};
}

}  // namespace shell
