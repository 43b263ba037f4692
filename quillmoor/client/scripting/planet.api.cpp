// qmPlanet: the planet's settings and queries in degrees and metres.
#include <cmath>
#include <limits>

#include "framework/core/api/pointer.registry.h"
#include "framework/core/api/registry.h"
#include "framework/core/global.h"
#include "framework/core/system/frame.wake.h"
#include "framework/core/system/memory.h"
#include "framework/generic/math/range.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/layer/layer.mgr.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/base/scripting/base.api.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/client/quillmoor.h"
#include "quillmoor/client/scripting/client.api.h"
#include "quillmoor/client/scripting/script.args.h"

unsigned qmPlanet::classTag = 0;

namespace {

using earth::kDegreesPerRadian;
using earth::kMetersPerUnit;
using earth::kRadiansPerDegree;
using script::Refuse;
using script::SetVector;
using script::Wrap;

// One over 6372795, so it turns metres into fractions of an earth radius, the length that planet
// coordinates count as 1: 1000 m becomes about 0.000157. It scales altitudes and precisions on
// their way in.
constexpr double kPerMetre = 1.5691701992610778e-07;
const double kInf = std::numeric_limits<double>::infinity();

// A miss is a successful call, not an error: the script receives infinity in x, y and z and has to
// test for it.
bool SetMiss(qmAPIContext* ctx) { return SetVector(ctx, kInf, kInf, kInf, 0); }

// (longitude, latitude, ground radius) as degrees and metres.
bool SetGroundPoint(qmAPIContext* ctx, const Vector3<double>& p) {
  // p.z is a radius with 1.0 at zero elevation, so the 1.0 comes off before scaling and a radius
  // of exactly 1.0 gives 0 m.
  return SetVector(ctx, p.x * kDegreesPerRadian, p.y * kDegreesPerRadian, (p.z - 1.0) * kMetersPerUnit, 0);
}

}  // namespace

// Returns the planet this object was bound to, or null with the error already set, so callers
// simply return false. It compares addresses and reads nothing through m_planet, because the
// planet behind it may be gone. A method that touches planet state calls this first and does not
// keep the result past its own call.
Planet* qmPlanet::Live(qmAPIContext* ctx, const char* message) {
  // The client remakes its planet in Init: an object from before must not
  // reach the old one.
  if (!m_planet || m_planet != global::active_planet) {
    ctx->setError(message);
    return nullptr;
  }
  return m_planet;
}

bool qmPlanet::highlightNode(qmAPIContext* ctx, double id) {
  // 18446744073709551616 is 2^64: a double that large does not fit the uint64_t cast below, and
  // converting it would be undefined. Minus infinity passes this test and counts as a negative id.
  // The id is checked before the planet, so a bad one is reported even on an outdated object.
  if (std::isnan(id) || id >= 18446744073709551616.0) return Refuse(ctx, "highlightNode", "id", id);
  Planet* planet = Live(ctx);
  if (!planet) return false;
  // Any negative id, -0.5 included, switches the highlight off, while 0 is an ordinary id. Flag,
  // id and node are cleared together so that no node pointer stays behind.
  if (id < 0) {
    planet->m_flags &= ~uint32_t(Planet::kHighlight);
    planet->m_highlight_id = 0;
    planet->m_highlight_node = nullptr;
    return true;
  }
  planet->m_flags |= Planet::kHighlight;
  planet->m_highlight_id = static_cast<uint64_t>(id);
  // static_cast makes no runtime check, so this relies on the nodes found under m_root being ENode
  // objects.
  planet->m_highlight_node = static_cast<base::ENode*>(base::Node::find_node(&planet->m_root, planet->m_highlight_id));
  return true;
}

bool qmPlanet::setSubdivisionMultiplier(qmAPIContext* ctx, double multiplier) {
  // Zero, negative, NaN and infinite multipliers are refused here, so the threshold below comes
  // from a positive finite number.
  if (!std::isfinite(multiplier) || !(multiplier > 0)) {
    return Refuse(ctx, "setSubdivisionMultiplier", "multiplier", multiplier);
  }
  Planet* planet = Live(ctx);
  if (!planet) return false;
  // The multiplier scales a base of 512: 1.0 sets a threshold of 512 and 0.5 sets 256.
  planet->SetSubdivisionThreshold(multiplier * 512.0);
  return true;
}

bool qmPlanet::setPlanetColor(qmAPIContext* ctx, double r1, double g1, double b1, double a1, double r2, double g2,
                              double b2, double a2) {
  Planet* planet = Live(ctx);
  if (!planet) return false;
  // The first four arguments fill colour 0 and the last four colour 1. They are narrowed to float
  // and not clamped, so a component outside 0 to 1 is stored as given.
  planet->m_planet_colors[0] = Vector4<float>(float(r1), float(g1), float(b1), float(a1));
  planet->m_planet_colors[1] = Vector4<float>(float(r2), float(g2), float(b2), float(a2));
  return true;
}

bool qmPlanet::setCloudColor(qmAPIContext* ctx, double r, double g, double b, double a) {
  Planet* planet = Live(ctx);
  if (!planet) return false;
  planet->m_drawing.m_atmo.m_cloud_color = Vector4<double>(r, g, b, a);
  return true;
}

// The sun belongs to the client, not to the planet, so there is no Live check: an object from
// before a planet change can still move the sun.
bool qmPlanet::setSunPosition(qmAPIContext* ctx, double longitude, double latitude) {
  // A NaN sun would black out the sky and keep the frame watch wanting frames.
  if (!std::isfinite(longitude)) return Refuse(ctx, "setSunPosition", "longitude", longitude);
  if (!std::isfinite(latitude)) return Refuse(ctx, "setSunPosition", "latitude", latitude);
  Quillmoor* client = global::active_quillmoor;
  if (!client) return ctx->setError("Internal quillmoor reference is null");
  // Kept in degrees, unlike the points handed to the planet, which are converted to radians. It is
  // stored before the wake so that the frame drawn for it finds the new position.
  client->m_sun_position = Wrap(longitude, latitude);
  core::RaiseFrameWake();  // a sleeping frame driver draws the new light
  return true;
}

bool qmPlanet::setFog(qmAPIContext* ctx, unsigned on) {
  Planet* planet = Live(ctx);
  if (!planet) return false;
  if (on) {
    planet->m_flags |= Planet::kFog;
  } else {
    planet->m_flags &= ~uint32_t(Planet::kFog);
  }
  return true;
}

bool qmPlanet::setRenderMode(qmAPIContext* ctx, double mode) {
  Planet* planet = Live(ctx);
  if (!planet) return false;
  planet->m_drawing.SetRenderMode(mode != 0.0);  // 0: the alternative renderer
  return true;
}

bool qmPlanet::setPolygonRenderMode(qmAPIContext*, double mode) {
  ILayerMgr* layers = global::layer_mgr;
  if (!layers) return true;
  IDeviceCaps* caps = global::gl ? global::gl->GetDeviceCaps() : nullptr;
  // Asking for 3D areas without a stencil buffer, or with no GL interface to ask, is not an error:
  // the layers are told false and the call still succeeds.
  layers->SetAreas3D(mode != 0.0 && caps && caps->m_stencil);
  return true;
}

bool qmPlanet::setDebugRenderMode(qmAPIContext* ctx, unsigned mode, unsigned on) {
  Planet* planet = Live(ctx);
  if (!planet) return false;
  // The flag word's bits in order: fog, debug wireframe, boxes, highlight.
  if (mode > 3) return ctx->setError("Unknown debug render mode!");
  // Mode 0 gives bit 1 and mode 3 gives bit 8. The range check above keeps a script from reaching
  // other flags or shifting too far. Mode 3 flips only the highlight flag; the id and node set by
  // highlightNode stay as they are.
  const uint32_t bit = 1u << mode;
  if (on) {
    planet->m_flags |= bit;
  } else {
    planet->m_flags &= ~bit;
  }
  return true;
}

bool qmPlanet::getGroundElevation(qmAPIContext* ctx, double longitude, double latitude) {
  Planet* planet = Live(ctx);
  if (!planet) return false;
  const Vector2<double> p = Wrap(longitude, latitude);
  // Wrapping is done in degrees and the conversion to radians follows, since GetElevation takes
  // radians. It answers with a radius, from which 1.0 is subtracted to leave the height.
  const double radius = planet->GetElevation(Vector2<double>(p.x * kRadiansPerDegree, p.y * kRadiansPerDegree));
  return ctx->setFloatingResult((radius - 1.0) * kMetersPerUnit);
}

bool qmPlanet::getGroundElevationAccurateAsync(qmAPIContext* ctx, double longitude, double latitude,
                                               unsigned callback, unsigned user) {
  // The token belongs to this one call.
  const qmCallbackFn function = reinterpret_cast<qmCallbackFn>(core::PointerRegistry::Resolve(callback));
  // Dropped after it is resolved and before the planet check, so a call that fails uses up its
  // token as well.
  core::PointerRegistry::Drop(callback);
  Planet* planet = Live(ctx, "Internal quillmoor reference is null");
  if (!planet) return false;
  // The elevation at the wrapped point, reported at once (it was always 0).
  const Vector2<double> p = Wrap(longitude, latitude);
  const double radius = planet->GetElevation(Vector2<double>(p.x * kRadiansPerDegree, p.y * kRadiansPerDegree));
  qmVector* v = mem::pool_new<qmVector>(p.x, p.y, (radius - 1.0) * kMetersPerUnit, 0.0);
  // This reference keeps the vector alive while the script function runs, even if the script takes
  // and releases references of its own. The release after the call gives it back.
  v->retain();
  // A local object is enough because the function runs before this method returns;
  // createAutoElevationObject needs one that outlives its call.
  qmCallback call;
  call.setInfo(function, ctx, user);
  call.call(v);
  v->release();
  return true;
}

bool qmPlanet::computeTargetPrecise(qmAPIContext* ctx, double x, double y) {
  Planet* planet = Live(ctx);
  if (!planet) return false;
  Vector3<double> target(kInf, kInf, kInf);
  if (!planet->ComputeTargetPrecise(Vector2<double>(x, y), target)) return SetMiss(ctx);
  // Only longitude and latitude are converted. The third value goes back as ComputeTargetPrecise
  // left it, without the metre conversion that SetGroundPoint applies.
  return SetVector(ctx, target.x * kDegreesPerRadian, target.y * kDegreesPerRadian, target.z, 0);
}

bool qmPlanet::computeTarget(qmAPIContext* ctx, qmClass* position, qmClass* orientation, unsigned steps,
                             double precision) {
  Planet* planet = Live(ctx);
  if (!planet) return false;
  // The class id is compared before the cast, so an object of another class ends up as null and is
  // rejected below together with a missing argument.
  const qmVector* p = position && position->classId() == qmVector::classTag ? static_cast<qmVector*>(position) : nullptr;
  const qmVector* o =
      orientation && orientation->classId() == qmVector::classTag ? static_cast<qmVector*>(orientation) : nullptr;
  if (!p || !o) return ctx->setError("Need 3 qmVector arguments");
  // Altitude in metres becomes a radius: 1000 m gives about 1.000157. The orientation below is
  // three angles, so all of its parts are converted to radians.
  const Vector3<double> pose(p->x * kRadiansPerDegree, p->y * kRadiansPerDegree, 1.0 + p->z * kPerMetre);
  const Vector3<double> turn(o->x * kRadiansPerDegree, o->y * kRadiansPerDegree, o->z * kRadiansPerDegree);
  Vector3<double> target;
  // The step count is capped and the precision cleaned before the walk. Precision comes in metres
  // and is scaled to earth radii like the altitude.
  if (!planet->ComputeTarget(pose, turn, target, script::Steps(steps), script::Precision(precision) * kPerMetre)) {
    return SetMiss(ctx);
  }
  return SetGroundPoint(ctx, target);
}

bool qmPlanet::computeTarget2(qmAPIContext* ctx, double x, double y, unsigned steps, double precision) {
  Planet* planet = Live(ctx);
  if (!planet) return false;
  Quillmoor* client = global::active_quillmoor;
  if (!client) return ctx->setError("active Quillmoor reference is null");
  if (!client->m_widget) return ctx->setError("active Quillmoor widget reference is null");
  const AABR<int> r = client->GetRect();
  // Tested before the point is mapped through the rectangle, so normalize2 is not given an empty
  // one.
  if (Quillmoor::IsEmpty(r)) return SetMiss(ctx);  // no pixel of it shows ground
  const AABR<double> rect(r.min.x, r.min.y, r.max.x, r.max.y);
  // Expresses the point relative to the client's rectangle. The planet then gets it with a third
  // component of 0 and no orientation, unlike in computeTarget.
  const Vector2<double> n = rect.normalize2(Vector2<double>(x, y));
  Vector3<double> target;
  if (!planet->ComputeTarget(Vector3<double>(n.x, n.y, 0), target, script::Steps(steps),
                             script::Precision(precision) * kPerMetre)) {
    return SetMiss(ctx);
  }
  return SetGroundPoint(ctx, target);
}

bool qmPlanet::computeIntersectionOrTangentCoord(qmAPIContext* ctx, double x, double y) {
  // Truncated to a pixel: only values an int holds.
  if (!(std::fabs(x) < 2147483648.0)) return Refuse(ctx, "computeIntersectionOrTangentCoord", "x", x);
  if (!(std::fabs(y) < 2147483648.0)) return Refuse(ctx, "computeIntersectionOrTangentCoord", "y", y);
  // The planet is only a precondition here: the pointer is not used again, and the client does the
  // computing.
  Planet* planet = Live(ctx);
  if (!planet) return false;
  Quillmoor* client = global::active_quillmoor;
  if (!client) return ctx->setError("active Quillmoor reference is null");
  if (!client->m_widget) return ctx->setError("active Quillmoor widget reference is null");
  Vector3<double> out;
  if (!client->ComputeIntersectionOrTangentCoord(Vector2<int>(int(x), int(y)), out)) return SetMiss(ctx);
  return SetVector(ctx, out.x * kDegreesPerRadian, out.y * kDegreesPerRadian, out.z, 0);
}

bool qmPlanet::getNodeRegion(qmAPIContext* ctx, double id) {
  // The region follows from the id alone, so no planet is needed. The negated test also refuses
  // NaN, and negative ids are errors here, not a request to clear as in highlightNode.
  if (!(id >= 0 && id < 18446744073709551616.0)) return Refuse(ctx, "getNodeRegion", "id", id);
  const AABR<double> r = base::Node::compute_region(static_cast<uint64_t>(id), false);
  // One vector carries both corners: the minimum in x and y, the maximum in z and w.
  return SetVector(ctx, r.min.x * kDegreesPerRadian, r.min.y * kDegreesPerRadian, r.max.x * kDegreesPerRadian,
                   r.max.y * kDegreesPerRadian);
}

bool qmPlanet::setActiveStackFadingFactor(qmAPIContext* ctx, double factor) {
  Planet* planet = Live(ctx);
  if (!planet) return false;
  planet->m_fading_factor = static_cast<float>(factor);
  return true;
}

bool qmPlanet::createAutoElevationObject(qmAPIContext* ctx, double longitude, double latitude, unsigned callback,
                                         unsigned user) {
  Planet* planet = Live(ctx, "Planet is not initialized\n");
  if (!planet) return false;
  // Made by class tag through the registry, which can answer null. The checks come before the
  // probe is appended to the elevation objects, so a failed call leaves nothing behind there.
  qmAutoElevation* probe = static_cast<qmAutoElevation*>(qmAPIinstantiateClass(qmAutoElevation::classTag));
  if (!probe) return ctx->setError("Planet is not initialized\n");
  base::ENode::AppendElevationObject(probe);
  // The probe holds its position in radians, and the values are not wrapped first. Its starting
  // radius of 1.0 stands for an elevation of 0 m.
  probe->longitude = longitude * kRadiansPerDegree;
  probe->latitude = latitude * kRadiansPerDegree;
  probe->radius = 1.0;
  probe->level = -1;
  // The token stays registered: the probe calls back whenever finer
  // terrain arrives.
  qmCallback* call = mem::pool_new<qmCallback>();
  call->setInfo(reinterpret_cast<qmCallbackFn>(core::PointerRegistry::Resolve(callback)), ctx, user);
  probe->setCallback(call);
  // Position, starting values and callback are all in place before this first Update, which works
  // from the deepest node now found at that point.
  probe->Update(base::ENode::GetDeepestNode(&planet->m_root, Vector2<double>(probe->longitude, probe->latitude)));
  return ctx->setObjectResult(probe, true);
}

// Binds the methods to the script class; a new scriptable method needs its own line here. Queries
// are listed with qmReturnNone as well, since they hand their results over through the context.
void qmPlanet::InitializeClass() {
  QM_METHOD(qmPlanet, highlightNode, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, setSubdivisionMultiplier, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, setPlanetColor, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, setCloudColor, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, setSunPosition, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, setFog, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, setRenderMode, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, setPolygonRenderMode, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, setDebugRenderMode, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, getGroundElevation, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, getGroundElevationAccurateAsync, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, computeTargetPrecise, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, computeTarget, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, computeTarget2, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, computeIntersectionOrTangentCoord, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, getNodeRegion, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, setActiveStackFadingFactor, qmReturnNone, nullptr, "");
  QM_METHOD(qmPlanet, createAutoElevationObject, qmReturnNone, nullptr, "");
}
