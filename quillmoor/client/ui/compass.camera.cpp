// The overlay's camera access: the scene graph's current camera reached
// only through the scriptable classes "qmScenegraph" and "qmCamera", their
// methods found by class and method name in the registry and called
// directly with a call context of the overlay's own (the frame already
// holds the API lock). The methods work in degrees and metres and refuse
// what is not a number; results that are objects go to the main thread's
// autorelease pool, which the frame empties.
#include <cstring>

#include "framework/core/api/context.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/client/ui/compass.controller.h"

namespace {

// In the order of the CameraMethod values that index it. The first name is looked up in
// "qmScenegraph", all the others in "qmCamera", so a new camera method goes after the first in
// both lists.
const char* const kMethodNames[CompassController::kCameraMethodCount] = {
    "getCurrentCamera",    "getWorldPosition", "getWorldOrientation", "setWorldPosition", "setWorldOrientation",
    "constrain",           "rotateHPR",        "getAspectRatio",      "getFieldOfView"};

// Sets `id` only when the class is found. Index 0 is searched too, so the result and not the id
// tells whether it was.
bool ClassNamed(const char* name, unsigned& id) {
  for (unsigned i = 0; i < APIManager::classCount(); ++i) {
    const qmClassInfo* info = APIManager::classInfo(i);
    if (info && info->name == name) {
      id = i;
      return true;
    }
  }
  return false;
}

// A method's id is its index in the class's table. Entry 0 is skipped, which leaves 0 free to mean
// that there is no such table or name.
unsigned MethodNamed(unsigned class_id, const char* name) {
  const qm::vector<qmMethodInfo>* table = APIManager::methodTable(class_id);
  if (!table) return 0;
  for (size_t i = 1; i < table->size(); ++i)
    if ((*table)[i].name == name) return static_cast<unsigned>(i);
  return 0;
}

}  // namespace

// A set m_scenegraph means that everything is resolved, so it is assigned only after the last step
// that can fail. Until then each call tries again from the start.
bool CompassController::ResolveCameraMethods() const {
  if (m_scenegraph) return true;
  unsigned graph_class = 0, camera_class = 0;
  if (!ClassNamed("qmScenegraph", graph_class) || !ClassNamed("qmCamera", camera_class)) return false;
  // Collected locally first, so a missing method leaves m_camera_methods untouched.
  unsigned ids[kCameraMethodCount];
  ids[kCurrentCamera] = MethodNamed(graph_class, kMethodNames[kCurrentCamera]);
  for (int m = kCurrentCamera + 1; m < kCameraMethodCount; ++m) ids[m] = MethodNamed(camera_class, kMethodNames[m]);
  for (unsigned id : ids)
    if (id == 0) return false;
  // A context made by an earlier attempt that failed on the scene graph is used again instead of
  // making a second one.
  qmClass* context = m_context ? m_context : qmAPIinstantiateClass(qmAPIContext::classTag);
  if (!context) return false;
  if (!m_context) {
    // This reference belongs to the controller, like the one on the scene graph;
    // ReleaseCameraAccess gives both back.
    context->retain();
    m_context = static_cast<qmAPIContext*>(context);
  }
  qmClass* graph = qmAPIinstantiateClass(graph_class);
  if (!graph) return false;
  graph->retain();
  m_scenegraph = graph;
  std::memcpy(m_camera_methods, ids, sizeof ids);
  return true;
}

// The null pointers also make the next camera call resolve everything anew.
void CompassController::ReleaseCameraAccess() {
  if (m_scenegraph) m_scenegraph->release();
  if (m_context) m_context->release();
  m_scenegraph = nullptr;
  m_context = nullptr;
}

// Needs a successful ResolveCameraMethods, for the context and the ids. The result stays in
// m_context until the next Send, so callers read it at once.
bool CompassController::Send(qmClass* object, CameraMethod method, const char* signature, qmArg* args) const {
  object->send(m_context, m_camera_methods[method], signature, args);
  return !m_context->hasError();
}

// Asked anew for every call, so a change of camera is followed. The caller gets no reference of
// its own and must not keep the pointer.
qmClass* CompassController::CurrentCamera() const {
  if (!ResolveCameraMethods() || !Send(m_scenegraph, kCurrentCamera, "", nullptr)) return nullptr;
  const unsigned handle = m_context->getObjectResult();
  // Checked again because reading the result as an object can itself fail.
  return m_context->hasError() ? nullptr : APIManager::objectForHandle(handle);
}

bool CompassController::CallCamera(CameraMethod method, const char* signature, qmArg* args) const {
  qmClass* camera = CurrentCamera();
  return camera && Send(camera, method, signature, args);
}

// `out` is written only on success. The components are fields 1 to 3 of the returned vector
// object.
bool CompassController::ReadCameraVector(CameraMethod method, Vector3<double>& out) const {
  if (!CallCamera(method, "", nullptr)) return false;
  const unsigned handle = m_context->getObjectResult();
  qmClass* vector = m_context->hasError() ? nullptr : APIManager::objectForHandle(handle);
  if (!vector) return false;
  out = Vector3<double>(vector->getf(m_context, 1), vector->getf(m_context, 2), vector->getf(m_context, 3));
  return true;
}

bool CompassController::CallCameraWith(CameraMethod method, const Vector3<double>& v) const {
  qmArg args[3];
  args[0].f = v.x;
  args[1].f = v.y;
  args[2].f = v.z;
  return CallCamera(method, "fff", args);
}

// Only x and y are angles; z is metres and is never scaled. Without `degrees`, a longitude of 90
// comes out as about 1.5708.
bool CompassController::GetWorldPosition(Vector3<double>& out, bool degrees) const {
  Vector3<double> p;
  if (!ReadCameraVector(kGetPosition, p)) return false;
  const double k = degrees ? 1.0 : earth::kRadiansPerDegree;
  out = Vector3<double>(p.x * k, p.y * k, p.z);
  return true;
}

// All three components are angles, so the whole vector is scaled, unlike a position.
bool CompassController::GetWorldOrientation(Vector3<double>& out, bool degrees) const {
  Vector3<double> o;
  if (!ReadCameraVector(kGetOrientation, o)) return false;
  out = degrees ? o : o * earth::kRadiansPerDegree;
  return true;
}

void CompassController::SetWorldPosition(const Vector3<double>& p, bool degrees) {
  const double k = degrees ? 1.0 : earth::kDegreesPerRadian;
  CallCameraWith(kSetPosition, Vector3<double>(p.x * k, p.y * k, p.z));
}

void CompassController::SetWorldOrientation(const Vector3<double>& o, bool degrees) {
  CallCameraWith(kSetOrientation, degrees ? o : o * earth::kDegreesPerRadian);
}

// The second call replaces the result in the context, so the field of view is read before the
// aspect ratio is asked for. It may be written even when the whole fails: use both only on true.
bool CompassController::ReadLens(double& fov_degrees, double& aspect) const {
  if (!CallCamera(kFieldOfView, "", nullptr)) return false;
  fov_degrees = m_context->getFloatingResult();
  if (m_context->hasError() || !CallCamera(kAspectRatio, "", nullptr)) return false;
  aspect = m_context->getFloatingResult();
  return !m_context->hasError();
}

// The constraint is switched on first, and if that fails the camera is not turned at all.
void CompassController::TurnUpright(const Vector3<double>& hpr_radians) {
  qmArg on[1];
  on[0].u = 1;
  if (!CallCamera(kConstrain, "u", on)) return;
  CallCameraWith(kRotate, hpr_radians * earth::kDegreesPerRadian);
}
