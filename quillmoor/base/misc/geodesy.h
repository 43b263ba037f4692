#pragma once
// Frames of poses on the globe and great-circle helpers. Angles in radians,
// lengths in earth units. A pose (lon, lat, d, h, p, r) has the frame
//   G = euler(lon, pi/2 - lat, 0) x translate(0, d, 0) x euler(h, p, r):
// +y away from the centre; with h = p = r = 0, -z points north and +x east.
#include "framework/generic/math/aabr.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"

namespace base {

Matrix44<double> ComputeGlobalFrame(double lon, double lat, double d, double h, double p, double r);
Matrix44<double> ComputeGlobalFrame(const Vector3<double>& lla, const Vector3<double>& hpr);
// The frame of a surface point, heading north.
Matrix44<double> ComputeGlobalFrame(double lon, double lat);
Matrix44<double> ComputeGlobalFrameInverse(double lon, double lat, double d, double h, double p, double r);
Matrix44<double> ComputeGlobalFrameInverse(double lon, double lat, double d);
Matrix44<double> ComputeLocalFrame(double x, double y, double z, double h, double p, double r);

// The pose (lla, hpr) of a frame. The fixed-roll form keeps the roll passed
// in hpr.z and lets the heading absorb the difference.
void ComputeFromGlobalFrame(const Matrix44<double>& m, Vector3<double>& lla, Vector3<double>& hpr);
void ComputeFromGlobalFrameFixedRoll(const Matrix44<double>& m, Vector3<double>& lla, Vector3<double>& hpr);

// Heading and pitch of a unit direction in a local frame (y up, -z ahead).
Vector2<double> ComputeHeadingPitch(const Vector3<double>& d);
// Heading, pitch and distance of the target (tlon, tlat, td) seen from a pose.
Vector3<double> ComputeHeadingPitchDistance(double lon, double lat, double d, double h, double p, double r,
                                            double tlon, double tlat, double td);
// The point at most max_angle along the great circle from point 1 to point 2.
Vector2<double> ComputeArcPoint(double lon1, double lat1, double lon2, double lat2, double max_angle);
// c, as (lon, lat, distance), turned by the rotation carrying a's direction to b's.
Vector3<double> ComputeRotatedPoint(const Vector3<double>& a, const Vector3<double>& b, const Vector3<double>& c);

// Regions are AABR in radians, x longitude and y latitude. Index 0 south,
// 1 north, 2 west, 3 east half; 4 south-west, 5 south-east, 6 north-west,
// 7 north-east quadrant; any other index gives an empty rectangle.
AABR<double> GetSubRegion(const AABR<double>& region, unsigned index);
// Unit-sphere points of the corners SW, SE, NE, NW.
Vector4<Vector3<double> > ComputeCornerVertices(const AABR<double>& region);
// v = v x scale + bias over a size.x x size.y grid, computed in double.
void TransformElevation(float* grid, Vector2<int> size, double scale, double bias);

}  // namespace base
