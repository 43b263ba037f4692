/*
 * Implements the script-facing geodesy, elevation probe and NMEA classes as thin layers over the
 * base functions. Arguments arrive in degrees and metres, are computed on in radians and earth
 * radii, and are converted back just before the result is set on the context. Methods that take
 * vector objects read all of them first and then check the context once for an error. The probe is
 * driven from outside: each Update may refine its ground radius and tell the callback, while
 * getPosition only reports the latest state.
 */
#include "quillmoor/base/scripting/base.api.h"

#include <cmath>
#include <cstdio>

#include "framework/core/api/registry.h"
#include "framework/core/debug/log.h"
#include "framework/core/system/memory.h"
#include "framework/generic/math/douglaspeucker.h"
#include "framework/generic/math/polar.h"
#include "framework/generic/math/range.h"
#include "quillmoor/base/misc/geodesy.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/base/scripting/api.args.h"
#include "quillmoor/base/scripting/nmea.log.h"
#include "quillmoor/base/scripting/vertex.array.h"

using base::kDegrees;
using base::kEarthRadiusMetres;
using base::kRadians;

unsigned qmBase::classTag = 0;
unsigned qmAutoElevation::classTag = 0;
unsigned qmNMEA::classTag = 0;

namespace {

qmClass* qmBase_alloc() { return mem::pool_new<qmBase>(); }
qmClass* qmAutoElevation_alloc() { return mem::pool_new<qmAutoElevation>(); }
qmClass* qmNMEA_alloc() { return mem::pool_new<qmNMEA>(); }

// Expects values already in script units; the conversion is left to the caller.
bool SetVectorResult(qmAPIContext* ctx, double x, double y, double z) {
  return ctx->setObjectResult(mem::pool_new<qmVector>(x, y, z), true);
}

}  // namespace

bool qmBase::computeDistance(qmAPIContext* ctx, double lon1, double lat1, double alt1, double lon2, double lat2,
                             double alt2) {
  if (!ctx) return false;
  polar_to_carthesian<double> p;
  // Both points become Cartesian vectors in earth radii, so the difference runs straight through
  // the globe: two opposite points at altitude 0 are 2 radii, or 12745590 m, apart.
  const Vector3<double> a = p(lon1 * kRadians, lat1 * kRadians, 1.0 + alt1 / kEarthRadiusMetres);
  const Vector3<double> b = p(lon2 * kRadians, lat2 * kRadians, 1.0 + alt2 / kEarthRadiusMetres);
  const Vector3<double> d = a - b;
  return ctx->setFloatingResult(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * kEarthRadiusMetres);
}

bool qmBase::computeHeading(qmAPIContext* ctx, double lon1, double lat1, double lon2, double lat2) {
  ring<double> wrap(-180.0, 180.0);
  // The difference is wrapped again so that the short way round is taken: from 170 to -170 it is
  // -340, which becomes 20, a move to the east.
  const double dx = wrap(wrap(lon2) - wrap(lon1));
  const double dy = lat2 - lat1;
  const double length = std::sqrt(dx * dx + dy * dy);
  // The negated test also catches a NaN length, which would otherwise pass through to the result.
  if (!(length > 0)) return ctx->setFloatingResult(0.0);
  double heading = std::acos(std::clamp(dy / length, -1.0, 1.0)) * kDegrees;
  // acos gives only 0 to 180, the angle away from north, so westward moves are mirrored: dx = -1,
  // dy = 1 gives 45 and then 315. Due north has dx = 0 and becomes 360, which the next line folds
  // back to 0.
  if (!(dx > 0)) heading = 360.0 - heading;
  return ctx->setFloatingResult(heading >= 360.0 ? heading - 360.0 : heading);
}

bool qmBase::computeHeadingPitchDistance(qmAPIContext* ctx, qmClass* position, qmClass* orientation, qmClass* target) {
  const Vector3<double> lla = base::ReadLLA(ctx, position);
  const Vector3<double> hpr = base::ReadHPR(ctx, orientation);
  const Vector3<double> t = base::ReadLLA(ctx, target);
  // One check covers the three reads, whose zeros stand in for bad arguments and must not reach
  // the computation.
  if (ctx->hasError()) return false;
  const Vector3<double> r = base::ComputeHeadingPitchDistance(lla.x, lla.y, lla.z, hpr.x, hpr.y, hpr.z, t.x, t.y, t.z);
  return SetVectorResult(ctx, r.x * kDegrees, r.y * kDegrees, r.z * kEarthRadiusMetres);
}

bool qmBase::computeArcPoint(qmAPIContext* ctx, double lon1, double lat1, double lon2, double lat2, double max_angle) {
  const Vector2<double> p =
      base::ComputeArcPoint(lon1 * kRadians, lat1 * kRadians, lon2 * kRadians, lat2 * kRadians, max_angle * kRadians);
  return SetVectorResult(ctx, p.x * kDegrees, p.y * kDegrees, 0.0);
}

bool qmBase::computeRotatedPoint(qmAPIContext* ctx, qmClass* a, qmClass* b, qmClass* c) {
  const Vector3<double> pa = base::ReadLLA(ctx, a);
  const Vector3<double> pb = base::ReadLLA(ctx, b);
  const Vector3<double> pc = base::ReadLLA(ctx, c);
  if (ctx->hasError()) return false;
  return base::SetLLAResult(ctx, base::ComputeRotatedPoint(pa, pb, pc));
}

bool qmBase::simplifyMeters(qmAPIContext* ctx, qmClass* vertex_array, double max_error) {
  qmVertexArray* array = dynamic_cast<qmVertexArray*>(vertex_array);
  if (!array) return ctx->setError("Parameter is not a qmVertexArray!");
  qm::vector<Vector2<double>>& points = array->points;
  // Two points or fewer leave nothing to drop between the end points.
  if (points.size() <= 2) return true;
  // One simplifier kept for the process (calls come under the API lock).
  static DouglasPeucker<Vector2<double>, double> simplifier;
  // The points are in radians, so the tolerance is turned into radians too: 6372.795 m becomes
  // 0.001. The script's array is changed in place and no result object is set.
  const size_t kept = simplifier.simplify(points.data(), points.data() + points.size(), max_error / kEarthRadiusMetres);
  if (kept < points.size()) points.assign(simplifier.result().begin(), simplifier.result().end());
  return true;
}

void qmBase::InitializeClass() {
  QM_METHOD(qmBase, computeDistance, qmReturnNone, nullptr, "");
  QM_METHOD(qmBase, computeHeading, qmReturnNone, nullptr, "");
  QM_METHOD(qmBase, computeHeadingPitchDistance, qmReturnNone, nullptr, "");
  QM_METHOD(qmBase, computeArcPoint, qmReturnNone, nullptr, "");
  QM_METHOD(qmBase, computeRotatedPoint, qmReturnNone, nullptr, "");
  QM_METHOD(qmBase, simplifyMeters, qmReturnNone, qmARGS("vertex_array,max_error"),
            "Simplify a vertex array using an error threshold in meters.");
}

qmAutoElevation::~qmAutoElevation() { setCallback(nullptr); }

// The new callback is retained before the old one is released, so setting the same callback again
// cannot destroy it in between. Passing null just drops the reference, which is how the destructor
// uses it.
void qmAutoElevation::setCallback(qmCallback* callback) {
  if (callback) callback->retain();
  if (m_callback) m_callback->release();
  m_callback = callback;
}

bool qmAutoElevation::getPosition(qmAPIContext* ctx) {
  return SetVectorResult(ctx, longitude * kDegrees, latitude * kDegrees, (radius - 1.0) * kEarthRadiusMetres);
}

bool qmAutoElevation::Update(int depth, const AABR<double>& region,
                             const std::function<double(double, double)>& elevation) {
  // The level starts at -1, so a tile of depth 0 can be the first. After depth 5, another tile of
  // depth 5 or less is ignored, and a tile that misses the point does not raise the level.
  if (depth <= level) return false;
  // Written so that a NaN coordinate never qualifies.
  if (!(longitude >= region.min.x && longitude <= region.max.x && latitude >= region.min.y &&
        latitude <= region.max.y)) {
    return false;
  }
  // Level and radius are stored before the callback runs, so a callback that asks for the position
  // already sees the new ground.
  level = depth;
  radius = elevation(longitude, latitude);
  if (m_callback) {
    qmVector* v =
        mem::pool_new<qmVector>(longitude * kDegrees, latitude * kDegrees, (radius - 1.0) * kEarthRadiusMetres);
    // This reference keeps the vector alive for the whole call, even if the callee retains and
    // releases it.
    v->retain();
    m_callback->call(v);
    v->release();
  }
  return true;
}

bool qmAutoElevation::Update(const base::ENode* node) {
  if (!node) return false;
  return Update(node->m_level, node->m_region,
                [node](double lon, double lat) { return node->GetElevation(Vector2<double>(lon, lat)); });
}

void qmAutoElevation::InitializeClass() { QM_METHOD(qmAutoElevation, getPosition, qmReturnNone, nullptr, ""); }

bool qmNMEA::parse(qmAPIContext* ctx, const char* path) {
  qm::vector<Vector2<double>> points;
  points.reserve(1024);
  std::string error;
  // The detailed reason goes to the log, while the script gets one fixed message. A log that can
  // be read but has no usable fix is not an error: it gives an empty array.
  if (!path || !ReadNmeaLog(path, &points, &error)) {
    if (path) debug::LogError("nmea", "%s\n", error.c_str());
    return ctx->setError("Could not open file.");
  }
  qmVertexArray* array = mem::pool_new<qmVertexArray>();
  array->points.swap(points);
  return ctx->setObjectResult(array, true);
}

void qmNMEA::InitializeClass() { QM_METHOD(qmNMEA, parse, qmReturnNone, nullptr, ""); }

namespace {
qmClass* qmVertexArray_alloc() { return mem::pool_new<qmVertexArray>(); }
}  // namespace

unsigned qmVertexArray::classTag = 0;

void base_api_init() {
  qmRegisterClass<qmBase>("qmBase", &qmBase_alloc);
  qmRegisterClass<qmAutoElevation>("qmAutoElevation", &qmAutoElevation_alloc);
  qmRegisterClass<qmNMEA>("qmNMEA", &qmNMEA_alloc);
}

// This is a separate call from base_api_init, although parse creates arrays of this class and
// simplifyMeters accepts them.
void vertex_array_api_init() { qmRegisterClass<qmVertexArray>("qmVertexArray", &qmVertexArray_alloc); }
