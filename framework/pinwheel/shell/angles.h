#pragma once
// Angle helpers of the globe camera controller.
#include <utility>

namespace shell {

// a - trunc(a / b) * b: the remainder with the sign of a.
double float_mod(double a, double b);
// Both angles reduced by the period (360 in degrees, 2 pi in radians); when
// they lie more than half a period apart the smaller gains a period, so a
// linear blend between the two takes the short way round.
std::pair<double, double> interpolateable_angles(std::pair<double, double> ab, bool degrees);

}  // namespace shell
