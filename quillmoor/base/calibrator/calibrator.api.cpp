/*
 * Lets scripts correct a camera's arm pose and lens from ground points seen at known pixels. The
 * setters keep the sensor chain as matrices and the lens as four numbers; each frame's points then
 * go to the solver, which endFrame hands the inverse of the whole chain. After the last frame,
 * beginIterate starts from the current lens, and each successful iterate writes the corrected arm
 * and lens back into the same members the setters fill, where the getters read them. Lengths are
 * held in Earth radii and the field of view in radians, while scripts see metres and degrees.
 */
#include "quillmoor/base/calibrator/calibrator.api.h"

#include <cmath>

#include "framework/core/api/registry.h"
#include "framework/core/system/memory.h"
#include "framework/generic/math/polar.h"
#include "quillmoor/base/misc/geodesy.h"
#include "quillmoor/base/scripting/api.args.h"

using base::AsVector;
using base::kDegrees;
using base::kEarthRadiusMetres;
using base::kRadians;

unsigned qmViewCalibrator::classTag = 0;

namespace {

qmClass* qmViewCalibrator_alloc() { return mem::pool_new<qmViewCalibrator>(); }

}  // namespace

// Guards the calls that feed or run the solver. The setters and getters work without it, as they
// touch only the members of this class.
bool qmViewCalibrator::Ready(qmAPIContext* ctx) {
  if (m_solver.initialized()) return true;
  return ctx->setError("The view calibrator is not initialized");
}

// Overwrites the chain and the lens, so it has to come before their setters. The image size is not
// reset and stays as last set.
bool qmViewCalibrator::initialize(qmAPIContext*) {
  m_solver.initialize();
  m_camera_base.identity();
  m_imu.identity();
  m_arm.identity();
  m_head.identity();
  m_fov = 1.0;
  m_aspect = 1.0;
  m_cx = m_cy = 0.0;
  return true;
}

bool qmViewCalibrator::shutdown(qmAPIContext*) {
  m_solver.shutdown();
  return true;
}

bool qmViewCalibrator::setImageSize(qmAPIContext* ctx, qmClass* size) {
  const qmVector* v = AsVector(ctx, size);
  if (!v) return false;
  // The box ends at the last pixel, not one past it: a 640 x 480 image gives 0 to 639 and 0 to
  // 479, so pixel 639 lies on the edge of the normalized range.
  m_image = AABR<double>(0, 0, v->x - 1, v->y - 1);
  return true;
}

bool qmViewCalibrator::setIMU(qmAPIContext* ctx, qmClass* position, qmClass* hpr) {
  const Vector3<double> lla = base::ReadLLA(ctx, position);
  const Vector3<double> a = base::ReadHPR(ctx, hpr);
  if (ctx->hasError()) return false;
  m_imu = base::ComputeGlobalFrame(lla.x, lla.y, lla.z, a.x, a.y, a.z);
  return true;
}

// Both arguments are read before the error check, and frame is written only if both are good, so a
// failed setArm or setFLIR keeps the earlier pose.
bool qmViewCalibrator::ReadFrame(qmAPIContext* ctx, qmClass* offset, qmClass* hpr, Matrix44<double>& frame) {
  const qmVector* o = AsVector(ctx, offset);
  const Vector3<double> a = base::ReadHPR(ctx, hpr);
  if (!o || ctx->hasError()) return false;
  frame = base::ComputeLocalFrame(o->x / kEarthRadiusMetres, o->y / kEarthRadiusMetres, o->z / kEarthRadiusMetres, a.x,
                                  a.y, a.z);
  return true;
}

bool qmViewCalibrator::setArm(qmAPIContext* ctx, qmClass* offset, qmClass* hpr) {
  return ReadFrame(ctx, offset, hpr, m_arm);
}

bool qmViewCalibrator::setFLIR(qmAPIContext* ctx, qmClass* offset, qmClass* hpr) {
  return ReadFrame(ctx, offset, hpr, m_head);
}

bool qmViewCalibrator::setLens(qmAPIContext* ctx, qmClass* lens) {
  const qmVector* v = AsVector(ctx, lens);
  if (!v) return false;
  m_fov = v->x * M_PI / 180.0;
  m_aspect = v->y;
  m_cx = v->z;
  m_cy = v->w;
  return true;
}

bool qmViewCalibrator::beginFrame(qmAPIContext* ctx) {
  if (!Ready(ctx)) return false;
  m_solver.begin_frame();
  return true;
}

bool qmViewCalibrator::addPoint(qmAPIContext* ctx, qmClass* position, qmClass* pixel) {
  if (!Ready(ctx)) return false;
  const Vector3<double> lla = base::ReadLLA(ctx, position);
  const qmVector* px = AsVector(ctx, pixel);
  if (!px || ctx->hasError()) return false;
  const Vector3<double> p = polar_to_carthesian<double>()(lla.x, lla.y, lla.z);
  // The pixel is normalized here and now, so the image size must be set before the first point is
  // added.
  m_solver.add_point(
      base::RefPoint{Vector4<double>(p.x, p.y, p.z, 1.0), m_image.normalize2(Vector2<double>(px->x, px->y))});
  return true;
}

bool qmViewCalibrator::endFrame(qmAPIContext* ctx) {
  if (!Ready(ctx)) return false;
  // The product leads from the head's axes out to the globe; its inverse takes ground points into
  // the camera. The inverse used holds only for a rotation plus a translation, so no factor may
  // carry a scale. The points are converted at once, and the IMU can then be set anew for the next
  // frame.
  m_camera_base = m_imu * m_arm * m_head;
  m_camera_base.inverse_orthonormal();
  m_solver.end_refpoint(m_camera_base);
  return true;
}

bool qmViewCalibrator::beginIterate(qmAPIContext* ctx) {
  if (!Ready(ctx)) return false;
  Matrix44<double> projection;
  projection.perspective_projection3(m_fov, m_aspect, m_cx, m_cy, 1.0);
  m_solver.begin_iterate(projection);
  return true;
}

bool qmViewCalibrator::iterate(qmAPIContext* ctx, double limit, double eye, double hpr, double lens) {
  if (!Ready(ctx)) return false;
  if (!m_solver.iterate(limit, eye != 0, hpr != 0, lens != 0)) {
    return ctx->setError("Too few reference points or a singular system");
  }
  // With the base C = inverse(imu * arm * head) and the solver's view V, the new arm must satisfy
  // V * C = inverse(imu * arm' * head), which gives inverse(arm') = head * V * C * imu. An
  // identity V returns the old arm. V counts from beginIterate and C stays fixed, so repeated
  // steps do not pile up, but the IMU and head must still be those of the last endFrame.
  m_arm = m_head * m_solver.view() * m_camera_base * m_imu;
  m_arm.inverse_orthonormal();
  double sx, sy, n;
  m_solver.projection().from_projection2(sx, sy, m_cx, m_cy, n);
  // The vertical scale is 1 / tan(fov / 2): sy = 1.732 gives 2 * atan(0.577), or 60 degrees.
  m_fov = 2.0 * std::atan(1.0 / sy);
  m_aspect = sy / sx;
  // The centre offsets come back in the units setLens takes them in.
  return true;
}

bool qmViewCalibrator::endIterate(qmAPIContext* ctx) {
  if (!Ready(ctx)) return false;
  m_solver.end_iterate();
  return true;
}

bool qmViewCalibrator::getArm(qmAPIContext* ctx, qmClass* offset, qmClass* hpr) {
  qmVector* o = AsVector(ctx, offset);
  qmVector* a = AsVector(ctx, hpr);
  if (!o || !a) return false;
  o->x = m_arm(0, 3) * kEarthRadiusMetres;
  o->y = m_arm(1, 3) * kEarthRadiusMetres;
  o->z = m_arm(2, 3) * kEarthRadiusMetres;
  const Vector3<double> e = m_arm.to_euler();
  a->x = e.x * kDegrees;
  a->y = e.y * kDegrees;
  a->z = e.z * kDegrees;
  return true;
}

bool qmViewCalibrator::getLens(qmAPIContext* ctx, qmClass* lens) {
  qmVector* v = AsVector(ctx, lens);
  if (!v) return false;
  v->x = m_fov * 180.0 / M_PI;
  v->y = m_aspect;
  v->z = m_cx;
  v->w = m_cy;
  return true;
}

void qmViewCalibrator::InitializeClass() {
  QM_METHOD(qmViewCalibrator, initialize, qmReturnNone, nullptr, "");
  QM_METHOD(qmViewCalibrator, shutdown, qmReturnNone, nullptr, "");
  QM_METHOD(qmViewCalibrator, setImageSize, qmReturnNone, nullptr, "");
  QM_METHOD(qmViewCalibrator, setIMU, qmReturnNone, nullptr, "");
  QM_METHOD(qmViewCalibrator, setArm, qmReturnNone, nullptr, "");
  QM_METHOD(qmViewCalibrator, setFLIR, qmReturnNone, nullptr, "");
  QM_METHOD(qmViewCalibrator, setLens, qmReturnNone, nullptr, "");
  QM_METHOD(qmViewCalibrator, beginFrame, qmReturnNone, nullptr, "");
  QM_METHOD(qmViewCalibrator, addPoint, qmReturnNone, nullptr, "");
  QM_METHOD(qmViewCalibrator, endFrame, qmReturnNone, nullptr, "");
  QM_METHOD(qmViewCalibrator, beginIterate, qmReturnNone, nullptr, "");
  QM_METHOD(qmViewCalibrator, iterate, qmReturnNone, nullptr, "");
  QM_METHOD(qmViewCalibrator, endIterate, qmReturnNone, nullptr, "");
  QM_METHOD(qmViewCalibrator, getArm, qmReturnNone, nullptr, "");
  QM_METHOD(qmViewCalibrator, getLens, qmReturnNone, nullptr, "");
}

void calibrator_api_init() { qmRegisterClass<qmViewCalibrator>("qmViewCalibrator", &qmViewCalibrator_alloc); }
