#pragma once
// Positions and orientations as scripts pass them: qmVector objects in
// degrees and metres, read into radians and earth radii and written back.
#include "framework/core/api/builtins.h"
#include "framework/core/api/context.h"
#include "framework/generic/math/vector.h"

namespace base {

const double kEarthRadiusMetres = 6372795.0;
const double kDegrees = 57.29577951308232;
const double kRadians = 0.017453292519943295;

// The argument as a qmVector; null, with "Bad arguments" set, otherwise.
qmVector* AsVector(qmAPIContext* ctx, qmClass* argument);
// (longitude, latitude, radius). Longitude wraps into [-180, 180); latitude
// is clamped to [-90, 90], so the north pole stays the north pole. Anything
// but a qmVector sets "Bad arguments" on the context and gives zeros.
Vector3<double> ReadLLA(qmAPIContext* ctx, qmClass* argument);
// (heading, pitch, roll) in radians, not wrapped; "Bad arguments" as above.
Vector3<double> ReadHPR(qmAPIContext* ctx, qmClass* argument);
// A new qmVector (longitude and latitude in degrees, altitude in metres),
// handed to the context as an autoreleased result.
bool SetLLAResult(qmAPIContext* ctx, const Vector3<double>& lla);

}  // namespace base
