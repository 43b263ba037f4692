/*
 * Converts between script vectors and the units of the geodesy code. Both readers go through
 * AsVector, which reports a wrong argument on the context; since they still return zeros, a caller
 * must ask the context for an error before using the values.
 */
#include "quillmoor/base/scripting/api.args.h"

#include <algorithm>

#include "framework/core/system/memory.h"
#include "framework/generic/math/range.h"

namespace base {

qmVector* AsVector(qmAPIContext* ctx, qmClass* argument) {
  if (argument && argument->classId() == qmVector::classTag) return static_cast<qmVector*>(argument);
  ctx->setError("Bad arguments");
  return nullptr;
}

Vector3<double> ReadLLA(qmAPIContext* ctx, qmClass* argument) {
  const qmVector* v = AsVector(ctx, argument);
  if (!v) return Vector3<double>(0, 0, 0);
  const double lon = ring<double>(-180.0, 180.0)(v->x);
  const double lat = std::clamp(v->y, -90.0, 90.0);
  // The radius counts from the globe's centre, so altitude 0 gives 1.0; SetLLAResult takes that 1
  // off again.
  return Vector3<double>(lon * kRadians, lat * kRadians, 1.0 + v->z / kEarthRadiusMetres);
}

Vector3<double> ReadHPR(qmAPIContext* ctx, qmClass* argument) {
  const qmVector* v = AsVector(ctx, argument);
  if (!v) return Vector3<double>(0, 0, 0);
  return Vector3<double>(v->x * kRadians, v->y * kRadians, v->z * kRadians);
}

bool SetLLAResult(qmAPIContext* ctx, const Vector3<double>& lla) {
  qmVector* v = mem::pool_new<qmVector>(lla.x * kDegrees, lla.y * kDegrees, (lla.z - 1.0) * kEarthRadiusMetres);
  return ctx->setObjectResult(v, true);
}

}  // namespace base
