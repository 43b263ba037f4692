#pragma once
// The navigation overlay's geometry that needs no state: the rose's picking
// and the camera motion's free functions. Positions are (longitude,
// latitude in radians, altitude in metres), headings 0 north growing toward
// the west, the earth a sphere of 6,372,795 m. Any thread; pure functions.
#include "framework/generic/math/aabr.h"
#include "framework/generic/math/vector.h"

namespace compass {

constexpr double kEarthRadius = 6372795.0;

// p normalised in r: ((p.x - r.min.x) / width, (p.y - r.min.y) / height).
Vector2<double> to_controller_local_normalized(const Vector2<double>& p, const AABR<int>& r);
// The eye-space ray through (x, y) in [-1, 1]^2 of a lens.
Vector3<double> get_dir_vector(double fov, double aspect, const Vector2<double>& xy);
// The heading of a point of the rose's plane: 0 at the top, +pi/2 at the
// left (west), -pi/2 at the right.
double compass_local_coord_to_heading(const Vector3<double>& p);
// The rose's quarter of a point: 0 top, 1 left, 2 bottom, 3 right, split by
// the diagonals.
int compass_quarter_by_local_coord(const Vector3<double>& p);
// The heading a quarter turns the camera to: 0, pi/2, -pi, -pi/2.
double compass_quarter_heading(int quarter);

// The rotation vector (axis through the earth's centre, length in radians)
// that carries position a to b; high above the earth an axis near the pole
// axis is pulled onto it. (0, 0, 0) for equal positions.
Vector3<double> computeMomentum(const Vector3<double>& a, const Vector3<double>& b);
// (longitude, latitude, altitude, heading) of a camera turned about the
// earth's centre by the rotation vector m; the altitude is the one given.
Vector4<double> rotatedCamera(double longitude, double latitude, double altitude, double heading, double pitch,
                              double roll, double mx, double my, double mz);
// (pitch, altitude) of a camera moved back along its line of sight to point
// until it reaches the given altitude; the pitch never below -89.91 degrees.
Vector2<double> compute_zoom_out_pitch_and_altitude(const Vector3<double>& camera, const Vector3<double>& point,
                                                    double altitude);

}  // namespace compass
