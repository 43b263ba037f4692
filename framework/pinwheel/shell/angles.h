#pragma once
// Angle helpers of the globe camera controller.
#include <utility>

#include "framework/generic/math/vector.h"

namespace shell {

// a - trunc(a / b) * b: the remainder with the sign of a.
double float_mod(double a, double b);
// Both angles reduced by the period (360 in degrees, 2 pi in radians); when
// they lie more than half a period apart the smaller gains a period, so a
// linear blend between the two takes the short way round.
std::pair<double, double> interpolateable_angles(std::pair<double, double> ab, bool degrees);

// The screen orientation (0, pi/2, pi or -pi/2 radians) the filtered gravity
// direction of a device held up snaps to: the first of them, in that order,
// within 55 degrees of the direction's angle on the screen, so an angle
// within 55 degrees of two goes to the earlier one. `current` when the
// device lies flat (gravity mostly along z) or the direction is not finite.
double snapped_screen_angle(const Vector3<double>& gravity, double current);

}  // namespace shell
