// qmView: screen and globe conversions, camera placements, the point
// labeler's hit tests and the compass overlay's heading, in degrees and
// metres.
#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/core/api/builtins.h"
#include "framework/core/api/pointer.registry.h"
#include "framework/core/api/registry.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/generic/math/polar.h"
#include "interfaces/labeler.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/client/quillmoor.h"
#include "quillmoor/client/scripting/client.api.h"
#include "quillmoor/client/scripting/script.args.h"
#include "quillmoor/client/ui/compass.controller.h"
#include "quillmoor/client/ui/compass.math.h"
#include "quillmoor/layer/search/data.search.h"
#include "quillmoor/layer/search/search.api.h"

namespace {

using earth::kDegreesPerRadian;
using earth::kRadiansPerDegree;
using script::SetVector;
using script::Wrap;

const double kInf = std::numeric_limits<double>::infinity();
// In metres. Dividing an altitude by it gives earth radii, and computePitch adds altitudes to it
// to place points in metres from the centre.
constexpr double kEarthRadius = 6372795.0;
constexpr double kHalfPi = 1.5707963267948966;

// Sets the error itself when there is no client, so callers only test for null and return false.
Quillmoor* Client(qmAPIContext* ctx) {
  if (!global::active_quillmoor) ctx->setError("active Quillmoor reference is null");
  return global::active_quillmoor;
}

// The labeler hangs off the planet, so the planet is tested first; each missing link has its own
// message.
IPointLabeler* Labeler(qmAPIContext* ctx) {
  if (!global::active_planet) {
    ctx->setError("Internal planet reference is null");
    return nullptr;
  }
  IPointLabeler* labeler = global::active_planet->m_pointlabeler;
  if (!labeler) ctx->setError("Internal point labeler reference is null");
  return labeler;
}

CompassController* Compass(qmAPIContext* ctx) {
  if (!global::compass_controller) ctx->setError("Internal compass reference is null");
  return global::compass_controller;
}

bool IsFeatureSearch(const qmClass* object) {
  // A tag of 0 matches nothing. Without that test, an object whose class id is also 0 would be
  // taken for a search and cast to the wrong type.
  return object && qmFeatureSearch::classTag != 0 && object->classId() == qmFeatureSearch::classTag;
}

// The record of a "qmFeatureSearch" argument; null for any other object and
// for a search the script has not created yet.
VectorLayer::DataSearch* SearchOf(qmClass* object) {
  return IsFeatureSearch(object) ? static_cast<qmFeatureSearch*>(object)->search() : nullptr;
}

// A label as a hit: its anchor in radians, the feature's reference taken by
// the record alone.
void InsertLabel(VectorLayer::DataSearch& search, const PointLabel& label, double distance) {
  VectorLayer::SearchResult hit;
  hit.distance = distance;
  // The label's position is Cartesian while hits are kept as longitude and latitude, so it is
  // converted and the radius dropped.
  const Vector3<double> polar = carthesian_to_polar<double>()(label.position);
  hit.point = Vector2<double>(polar.x, polar.y);
  hit.feature = label.feature;
  search.insert(hit);
}

// The client's frustum test alone lets through points on the far side of
// the globe; a point is also hidden when the earth stands between it and
// the eye (unit earth, eye e, point p).
bool BehindTheGlobe(const Vector3<double>& e, const Vector3<double>& p) {
  // For the lower of the two points, the test is whether the other lies below the plane that
  // touches the globe's curve there. With the eye at (2,0,0), the point (1,0,0) gives +1 and is
  // visible; (-1,0,0) gives -3 and is hidden.
  if (e.dot(e) > p.dot(p)) return (e - p).dot(p) < 0;
  // Here the eye is the lower point, or level with the other. From (1,0,0), a point at (2,0,0)
  // gives -1 and is visible; one at (0,2,0) gives 1 and is hidden below the horizon.
  return e.dot(e - p) > 0;
}

// The pixel of a place given in degrees and metres; false when it is not in
// view or behind the globe.
bool PlaceToPixel(const Quillmoor& client, double longitude, double latitude, double altitude,
                  Vector2<double>& pixel) {
  const Vector2<double> w = Wrap(longitude, latitude);
  const Vector3<double> p(w.x * kRadiansPerDegree, w.y * kRadiansPerDegree, 1.0 + altitude / kEarthRadius);
  // The pixel is filled in before the globe test, so a caller can receive a pixel together with
  // false. The test needs Cartesian coordinates like the camera's, hence the conversion of p
  // below.
  if (!client.WorldToScreen(p, pixel)) return false;
  const Vector4<double>& eye = client.m_camera.m_position;
  return !BehindTheGlobe(Vector3<double>(eye.x, eye.y, eye.z), polar_to_carthesian<double>()(p.x, p.y, p.z));
}

// Hands a completed pick to the script function that asked for it.
void screenToWorldAsyncCallback(handle::Handle handle, const Vector3<double>& point) {
  // This function owns the info record that screenToWorldAsync allocated. It frees the record
  // last, after the script function has run with it.
  qmCallbackInfo* info = static_cast<qmCallbackInfo*>(handle.ptr);
  if (!info) return;
  qmVector* v = mem::pool_new<qmVector>(point.x, point.y, point.z, 0.0);
  v->retain();
  // qmCallback is never registered, so it comes from its pool and goes back
  // to it: release would not destroy it.
  qmCallback* call = mem::pool_new<qmCallback>();
  call->setInfo(*info);
  call->call(v);
  mem::pool_delete(call);
  v->release();
  mem::pool_delete(info);
}

void screenToWorldAsyncDiscard(handle::Handle handle) {
  // The other end of a pick: the record is freed and the script function is not called. A pick
  // must end in either this or the callback, not both, or the record would be freed twice.
  mem::pool_delete(static_cast<qmCallbackInfo*>(handle.ptr));
}

double Degrees(double radians) { return std::isinf(radians) ? radians : radians * kDegreesPerRadian; }

}  // namespace

bool qmView::setLabelerPointer(qmAPIContext* ctx, unsigned x, unsigned y) {
  IPointLabeler* labeler = Labeler(ctx);
  // The words carry signed pixels, so 0xFFFFFFFF arrives as -1. The position is kept by the
  // labeler for the next getLabel.
  if (labeler) labeler->SetPointer(Vector2<int>(static_cast<int>(x), static_cast<int>(y)));
  return labeler != nullptr;
}

// The labeler answers with the label under the pointer last given to
// setLabelerPointer, whatever pixel is passed here. A search the script has
// not created yet stays as it is.
bool qmView::getLabel(qmAPIContext* ctx, qmClass* search, unsigned, unsigned) {
  if (!IsFeatureSearch(search)) return ctx->setError("getLabel needs a qmFeatureSearch object");
  IPointLabeler* labeler = Labeler(ctx);
  if (!labeler) return false;
  VectorLayer::DataSearch* record = SearchOf(search);
  const PointLabel* label = labeler->GetLabel(Vector2<int>(0, 0));
  // The distance is 0 because the label lies under the pointer. Finding no label is a success that
  // adds no hit, so the script has to look at the search to tell.
  if (record && label) InsertLabel(*record, *label, 0.0);
  return true;
}

// Distances here are squared chords on the unit sphere, not the layers'
// longitude/latitude measure.
bool qmView::findNearestPoint(qmAPIContext* ctx, qmClass* search) {
  if (!IsFeatureSearch(search)) return ctx->setError("findNearestPoint needs a qmFeatureSearch object");
  IPointLabeler* labeler = Labeler(ctx);
  if (!labeler) return false;
  VectorLayer::DataSearch* record = SearchOf(search);
  if (!record) return true;
  const PointLabel* label = labeler->FindNearestPoint(record->location);
  if (!label) return true;
  const Vector3<double> p = polar_to_carthesian<double>()(record->location.x, record->location.y, 1.0);
  // Both ends are compared as Cartesian points: for a label at radius 1, a quarter turn away gives
  // 2 and the opposite side gives 4. These distances only rank hits and are not metres.
  InsertLabel(*record, *label, (label->position - p).length2());
  return true;
}

bool qmView::worldToScreen(qmAPIContext* ctx, double longitude, double latitude, double altitude) {
  Quillmoor* client = Client(ctx);
  if (!client) return false;
  Vector2<double> pixel;
  if (!PlaceToPixel(*client, longitude, latitude, altitude, pixel)) {
    // An unseen place is an error here; worldToScreen2 reports the same case in its result.
    return ctx->setError("World coordinate is not visible");
  }
  return SetVector(ctx, pixel.x, pixel.y, 0, 0);
}

bool qmView::worldToScreen2(qmAPIContext* ctx, double longitude, double latitude, double altitude) {
  Quillmoor* client = Client(ctx);
  if (!client) return false;
  // Starts at zero so that the result is defined even if no pixel is written. The fourth component
  // says whether to use it: 1 for visible, 0 for not. A place behind the globe can still carry a
  // pixel.
  Vector2<double> pixel(0, 0);
  const bool visible = PlaceToPixel(*client, longitude, latitude, altitude, pixel);
  return SetVector(ctx, pixel.x, pixel.y, 0, visible ? 1.0 : 0.0);
}

bool qmView::screenToWorldAsync(qmAPIContext* ctx, unsigned x, unsigned y, unsigned callback, unsigned user) {
  // The token belongs to this one call.
  const qmCallbackFn function = reinterpret_cast<qmCallbackFn>(core::PointerRegistry::Resolve(callback));
  // Removed before the client check, so the token is used up even when the call fails.
  core::PointerRegistry::Drop(callback);
  Quillmoor* client = Client(ctx);
  if (!client) return false;
  // Allocated after the client check, so the failing path has nothing to free. From the request
  // below on, the record belongs to the pick, and the callback or the discard function frees it.
  qmCallbackInfo* info = mem::pool_new<qmCallbackInfo>();
  info->context = ctx;
  info->function = function;
  info->user = user;
  client->ScreenToWorldAsync(&screenToWorldAsyncCallback, handle::Handle::FromPointer(info),
                             Vector2<int>(static_cast<int>(x), static_cast<int>(y)), &screenToWorldAsyncDiscard);
  return true;
}

bool qmView::screenToSphere(qmAPIContext* ctx, unsigned x, unsigned y, double altitude) {
  Quillmoor* client = Client(ctx);
  if (!client) return false;
  Vector2<double> place(kInf, kInf);
  if (!client->ScreenToWorld(Vector2<int>(static_cast<int>(x), static_cast<int>(y)), place, altitude)) {
    // Set again because a failed conversion may have written to place. The script sees a miss as
    // infinite x and y; the altitude is echoed either way.
    place = Vector2<double>(kInf, kInf);
  }
  return SetVector(ctx, place.x, place.y, altitude, 0);
}

// Angles are converted to radians and a3, a9 to a12 and a15 pass through unscaled. a8 is held
// between 0 and 30 degrees: 45 becomes 30, about 0.524 radians. Of the computed orientation only x
// is returned, in the fourth component; y and z are dropped.
bool qmView::computeNewCameraPosition(qmAPIContext* ctx, double a1, double a2, double a3, double a4, double a5,
                                      double a6, double a7, double a8, double a9, double a10, double a11,
                                      double a12, double a13, double a14, double a15) {
  Quillmoor* client = Client(ctx);
  if (!client) return false;
  const double r = kRadiansPerDegree;
  // NaN falls to 0 rather than through the clamp.
  const double width = (a8 > 0 ? std::min(a8, 30.0) : 0.0) * r;
  Vector3<double> position(0, 0, 0), orientation(0, 0, 0);
  client->ComputeNewCoords(Vector3<double>(a1 * r, a2 * r, a3), Vector3<double>(a4 * r, a5 * r, a6 * r),
                           Vector2<double>(a9, a10), Vector2<double>(a11, a12),
                           Vector3<double>(a13 * r, a14 * r, a15), a7 * r, width, position, orientation);
  return SetVector(ctx, position.x * kDegreesPerRadian, position.y * kDegreesPerRadian, position.z,
                   orientation.x * kDegreesPerRadian);
}

bool qmView::getCoordAndHeadingBetweenTwoPoints(qmAPIContext* ctx, double longitude1, double latitude1,
                                                double longitude2, double latitude2) {
  const double r = kRadiansPerDegree;
  const Vector3<double> p1 = polar_to_carthesian<double>()(longitude1 * r, latitude1 * r, 1.0);
  const Vector3<double> p2 = polar_to_carthesian<double>()(longitude2 * r, latitude2 * r, 1.0);
  const double angle = std::acos(cos_angle_between_vectors(p1, p2));
  // The limit is 2 degrees. A weighted sum of two unit vectors points between them on their great
  // circle. Farther apart, the point leans to the second place: a quarter turn gives atan(1.5),
  // about 56 degrees from the first. Closer together, it lies about a third of the way along.
  Vector3<double> m = angle > 0.03490658503988659 ? p1 + p2 * 1.5 : p1 * 2.0 + p2;
  if (m.length() < 0.0001) m = Vector3<double>::arbitrary_normal(p1);
  const Vector3<double> polar = carthesian_to_polar<double>()(m);
  const float x = static_cast<float>(static_cast<float>(polar.x) * kDegreesPerRadian);
  const float y = static_cast<float>(static_cast<float>(polar.y) * kDegreesPerRadian);
  // Rounding can push the dot product just past 1, where acos would give NaN; the clamp prevents
  // that.
  const double c = std::clamp(p1.normalized().dot(m.normalized()), -1.0, 1.0);
  // Scales the arc from the first place to the point so that a quarter turn equals one earth
  // radius: 56.3 degrees gives about 3,987 km. Equal places give 0, which is raised to the 1000 m
  // minimum.
  const double z = std::max(kEarthRadius * std::acos(c) / kHalfPi, 1000.0);
  const double w = compute_heading(m, p2 - m) * kDegreesPerRadian;
  return SetVector(ctx, x, y, z, w);
}

bool qmView::computePitch(qmAPIContext* ctx, double longitude1, double latitude1, double altitude1,
                          double longitude2, double latitude2, double altitude2) {
  const double r = kRadiansPerDegree;
  const Vector3<double> q1 = polar_to_carthesian<double>()(longitude1 * r, latitude1 * r, kEarthRadius + altitude1);
  const Vector3<double> q2 = polar_to_carthesian<double>()(longitude2 * r, latitude2 * r, kEarthRadius + altitude2);
  // Measures the angle between straight down at the first point and the direction to the second,
  // then subtracts 90 degrees. A target directly below gives -90 and a level one gives 0, which
  // the next step cuts to -30, so the answer lies between -90 and -30.
  const double pitch = (std::acos((-q1.normalized()).dot((q2 - q1).normalized())) - kHalfPi) * kDegreesPerRadian;
  // Equal points have no direction: NaN would pass "greater than" unseen.
  return ctx->setFloatingResult(pitch <= -30.0 ? pitch : -30.0);
}

bool qmView::computeMomentum(qmAPIContext* ctx, double longitude1, double latitude1, double c1, double longitude2,
                             double latitude2, double c2) {
  const double r = kRadiansPerDegree;
  // Only the longitudes and latitudes are converted; c1, c2 and the resulting vector pass through
  // in the units of compass::computeMomentum.
  const Vector3<double> m = compass::computeMomentum(Vector3<double>(longitude1 * r, latitude1 * r, c1),
                                                     Vector3<double>(longitude2 * r, latitude2 * r, c2));
  return SetVector(ctx, m.x, m.y, m.z, 0);
}

bool qmView::rotatedCamera(qmAPIContext* ctx, double a1, double a2, double a3, double a4, double a5, double a6,
                           double a7, double a8, double a9) {
  const double r = kRadiansPerDegree;
  // a3 and a7 to a9 go in unscaled, and the third result comes back unscaled; the other values are
  // angles converted both ways.
  const Vector4<double> c = compass::rotatedCamera(a1 * r, a2 * r, a3, a4 * r, a5 * r, a6 * r, a7, a8, a9);
  return SetVector(ctx, c.x * kDegreesPerRadian, c.y * kDegreesPerRadian, c.z, c.w * kDegreesPerRadian);
}

bool qmView::processCompassEvent(qmAPIContext* ctx, const char* name, unsigned a, unsigned b, unsigned c) {
  CompassController* compass = Compass(ctx);
  if (compass) compass->HandleEvent(name, static_cast<int>(a), static_cast<int>(b), static_cast<int>(c));
  return compass != nullptr;
}

bool qmView::getCompassNewHeading(qmAPIContext* ctx) {
  CompassController* compass = Compass(ctx);
  // Without a compass the left side is false and the error from Compass stands, so nothing is read
  // through null.
  return compass && ctx->setFloatingResult(Degrees(compass->m_new_heading));
}

bool qmView::setDesiredHeading(qmAPIContext* ctx, double heading) {
  if (!std::isfinite(heading)) return script::Refuse(ctx, "setDesiredHeading", "heading", heading);
  CompassController* compass = Compass(ctx);
  // Held in radians; getDesiredHeading converts it back to degrees.
  if (compass) compass->m_desired_heading = heading * kRadiansPerDegree;
  return compass != nullptr;
}

bool qmView::getDesiredHeading(qmAPIContext* ctx) {
  CompassController* compass = Compass(ctx);
  return compass && ctx->setFloatingResult(Degrees(compass->m_desired_heading));
}

bool qmView::acquireHeadingChangeAnimationTarget(qmAPIContext* ctx) {
  CompassController* compass = Compass(ctx);
  if (!compass) return false;
  const double target = compass->m_heading_target;
  // Reading takes the target: it is copied first and then reset, so each target is handed out
  // once. Until a new one is set, further calls return the unset value.
  compass->m_heading_target = CompassController::kUnset;
  return ctx->setFloatingResult(Degrees(target));
}

// The names given here are the ones scripts call, so renaming a method changes the script
// interface.
void qmView::InitializeClass() {
  QM_METHOD(qmView, setLabelerPointer, qmReturnNone, nullptr, "");
  QM_METHOD(qmView, getLabel, qmReturnNone, nullptr, "");
  QM_METHOD(qmView, findNearestPoint, qmReturnNone, nullptr, "");
  QM_METHOD(qmView, worldToScreen, qmReturnNone, nullptr, "");
  QM_METHOD(qmView, worldToScreen2, qmReturnNone, nullptr, "");
  QM_METHOD(qmView, screenToWorldAsync, qmReturnNone, nullptr, "");
  QM_METHOD(qmView, screenToSphere, qmReturnNone, nullptr, "");
  QM_METHOD(qmView, computeNewCameraPosition, qmReturnNone, nullptr, "");
  QM_METHOD(qmView, getCoordAndHeadingBetweenTwoPoints, qmReturnNone, nullptr, "");
  QM_METHOD(qmView, computePitch, qmReturnNone, nullptr, "");
  QM_METHOD(qmView, computeMomentum, qmReturnNone, nullptr, "");
  QM_METHOD(qmView, rotatedCamera, qmReturnNone, nullptr, "");
  QM_METHOD(qmView, processCompassEvent, qmReturnNone, nullptr, "");
  QM_METHOD(qmView, getCompassNewHeading, qmReturnNone, nullptr, "");
  QM_METHOD(qmView, setDesiredHeading, qmReturnNone, nullptr, "");
  QM_METHOD(qmView, getDesiredHeading, qmReturnNone, nullptr, "");
  QM_METHOD(qmView, acquireHeadingChangeAnimationTarget, qmReturnNone, nullptr, "");
}
