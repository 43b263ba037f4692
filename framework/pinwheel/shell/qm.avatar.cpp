/*
 * Drives a camera of its own in the scene graph and turns the shell's structs into positional call
 * arguments and back. Camera poses go to that camera, the sun and ground queries to the planet,
 * and projection to the view. Each operation reports failure as false, also when its object is
 * missing, and the getters then leave their outputs unwritten.
 */
#include "framework/pinwheel/shell/qm.avatar.h"

#include "framework/pinwheel/shell/proxy.calls.h"

namespace {

// Reads components 1 to 3 (and 4) of a vector result; false when the call
// failed or gave something else.
bool CallForVector(QmComplexObject* object, const char* method, const QmArgs& args, double (&v)[4],
                   unsigned count = 3) {
  return object && shell::CallForVector(*object, method, args, v, count);
}

bool Send(QmComplexObject* object, const char* method, const QmArgs& args) {
  return object && object->Send(method, args);
}

}  // namespace

QmAvatar::QmAvatar(QmApi* api, QmComplexObject* planet, QmComplexObject* view)
    : m_api(api), m_planet(planet), m_view(view), m_scenegraph(api->NewObject("qmScenegraph")) {
  // Each step needs the object before it, so one failure leaves the rest null, and the camera
  // calls then return false instead of crashing.
  if (m_scenegraph) m_root = shell::CallForObject(*m_scenegraph, "getRootNode");
  if (m_root) m_camera = shell::CallForObject(*m_root, "createCamera", {QmSimpleObject(0u)});
  // Call hands over a new result object or null; deleting it at once avoids a leak, and deleting
  // null does nothing.
  if (m_camera) delete m_camera->Call("use");
}

QmAvatar::~QmAvatar() {
  m_camera.reset();
  m_root.reset();
  m_scenegraph.reset();
}

bool QmAvatar::GetPosition(_tag_QmPos& position) {
  double v[4];
  if (!CallForVector(m_camera.get(), "getWorldPosition", {}, v)) return false;
  // The vector carries longitude first and latitude second, so the fields are set by name instead
  // of in order.
  position.latitude = v[1];
  position.longitude = v[0];
  position.altitude = v[2];
  return true;
}

bool QmAvatar::GetOrientation(_tag_QmOrientation& orientation) {
  double v[4];
  if (!CallForVector(m_camera.get(), "getWorldOrientation", {}, v)) return false;
  orientation = {v[0], v[1], v[2]};
  return true;
}

bool QmAvatar::SetPosition(const _tag_QmPos& p) {
  return Send(m_camera.get(), "setWorldPosition",
              {QmSimpleObject(p.longitude), QmSimpleObject(p.latitude), QmSimpleObject(p.altitude)});
}

bool QmAvatar::SetOrientation(const _tag_QmOrientation& o) {
  return Send(m_camera.get(), "setWorldOrientation",
              {QmSimpleObject(o.heading), QmSimpleObject(o.pitch), QmSimpleObject(o.roll)});
}

bool QmAvatar::SetSunPosition(const _tag_QmPos& p) {
  // Only the direction's two angles are sent; the altitude in `p` is ignored.
  return Send(m_planet, "setSunPosition", {QmSimpleObject(p.longitude), QmSimpleObject(p.latitude)});
}

bool QmAvatar::GetGroundElevation(const Vector2<double>& lonLat, double& metres) {
  return m_planet &&
         shell::CallForNumber(*m_planet, "getGroundElevation", {QmSimpleObject(lonLat.x), QmSimpleObject(lonLat.y)},
                              metres);
}

bool QmAvatar::WorldToScreen(const Vector3<double>& point, Vector2<double>& pixel, bool& visible) {
  double v[4];
  if (!CallForVector(m_view, "worldToScreen2", {QmSimpleObject(point.x), QmSimpleObject(point.y), QmSimpleObject(point.z)},
                     v, 4))
    return false;
  pixel = Vector2<double>(v[0], v[1]);
  // The fourth component is the visibility flag, which is why four are requested. True as the
  // return value only means the projection was read; a point can still come back with `visible`
  // false.
  visible = v[3] != 0;
  return true;
}

bool QmAvatar::GetGroundTarget(const Vector2<double>& pixel, int steps, double precision, _tag_QmPos& target) {
  double v[4];
  if (!CallForVector(m_planet, "computeTarget2",
                     {QmSimpleObject(pixel.x), QmSimpleObject(pixel.y), QmSimpleObject(steps), QmSimpleObject(precision)},
                     v))
    return false;
  target.latitude = v[1];
  target.longitude = v[0];
  target.altitude = v[2];
  return true;
}

bool QmAvatar::GetFov(double& degrees) {
  if (!m_scenegraph) return false;
  // Asks whichever camera is current, which is m_camera only while no other has been made current.
  // The number is read by handle, without a proxy for the camera.
  return shell::CallForObjectsNumber(*m_scenegraph, "getCurrentCamera", "getFieldOfView", degrees);
}

bool QmAvatar::SetFov(double degrees) {
  if (!m_scenegraph) return false;
  // Setting needs a send by name, so here the current camera gets an owning proxy, released on
  // return.
  std::unique_ptr<QmComplexObject> camera = shell::CallForObject(*m_scenegraph, "getCurrentCamera");
  return camera && camera->Send("setFieldOfView", {QmSimpleObject(degrees)});
}
