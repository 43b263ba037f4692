// The four node classes with methods of their own: cameras, vehicles,
// models and dynamic meshes. Each reaches its object through the node's
// instance entry, testing kind and list bounds before any use.
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "framework/core/api/builtins.h"
#include "framework/core/debug/log.h"
#include "framework/core/shape/qm.shape.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/scenegraph/api/node.api.common.h"
#include "quillmoor/scenegraph/api/scenegraph.api.h"
#include "quillmoor/scenegraph/scenegraph.h"

using sgapi::Finite;
using sgapi::Graph;

namespace {

// Gives scripts control of cameras, vehicles, loaded models and dynamic meshes through ids held in
// node handles. Cameras and vehicles are found first and then edited in place, while models and
// meshes pass a SceneGraph member function and one value to a dispatcher that applies it. Vehicle
// setters only feed samples to predictors, and predictState later sets the vehicle from them.
// Camera setters finish with Changed so that the graph knows about the edit. Values returned to
// scripts are logged when not finite, but are still returned.
const char kInvalid[] = "Invalid node!";
const char kNotVehicle[] = "Object is not a vehicle.";

// Null when there is no graph, when the id is negative or when the graph has no scene node for it.
ISceneNode* NodeAt(int32_t id) {
  SceneGraph* graph = Graph();
  return graph && id >= 0 ? graph->GetSceneNode(uint32_t(id)) : nullptr;
}

// The instance entry of `id` when it shows an object of `kind`.
InstanceNode* InstanceOf(int32_t id, uint8_t kind) {
  ISceneNode* node = NodeAt(id);
  if (!node || node->GetKind() != ISceneNode::kInstance) return nullptr;
  InstanceNode* instance = static_cast<InstanceNode*>(node);
  return instance->m_object_kind == kind ? instance : nullptr;
}

// Points into the graph's own camera list, so callers use it at once and do not store it. A
// non-null instance implies a running graph, which is why `graph` is not tested again.
Camera* CameraOf(int32_t id) {
  InstanceNode* instance = InstanceOf(id, ISceneObject::kCamera);
  SceneGraph* graph = Graph();
  return instance && instance->m_index < graph->m_cameras.size() ? &graph->m_cameras[instance->m_index] : nullptr;
}

// Converts a node id into a position in m_cameras, with -1 for no camera. The two numberings are
// unrelated, so a node id must not be passed where a camera index is expected.
int CameraIndex(int32_t id) {
  return CameraOf(id) ? static_cast<int>(InstanceOf(id, ISceneObject::kCamera)->m_index) : -1;
}

// A vehicle is a node kind of its own, not an object shown by an instance, so the node itself is
// cast.
VehicleNode* VehicleOf(int32_t id) {
  ISceneNode* node = NodeAt(id);
  return node && node->GetKind() == ISceneNode::kVehicle ? static_cast<VehicleNode*>(node) : nullptr;
}

bool Floating(qmAPIContext* ctx, double v, const char* name) {
  sgapi::WarnIfNotFinite(v, name);
  return ctx->setFloatingResult(v);
}

// Narrows to float without clamping, so components outside 0 to 1 pass through.
Vector4<float> Colour(double r, double g, double b, double a) {
  return Vector4<float>(float(r), float(g), float(b), float(a));
}

}  // namespace

// Cameras.

#define QM_CAMERA()                      \
  if (m_id < 0) return ctx->setError(kInvalid); \
  Camera* camera = CameraOf(m_id);       \
  if (!camera) return ctx->setError(kInvalid)

bool qmCamera::use(qmAPIContext* ctx) {
  QM_CAMERA();
  (void)camera;
  // UseCamera takes the index in the camera list, not the node id.
  Graph()->UseCamera(CameraIndex(m_id));
  return true;
}

bool qmCamera::useForVisibility(qmAPIContext* ctx) {
  QM_CAMERA();
  (void)camera;
  // Selects the camera through a separate graph call from use(), so a script can give the two
  // roles to different cameras.
  Graph()->UseVisibilityCamera(CameraIndex(m_id));
  return true;
}

bool qmCamera::isActive(qmAPIContext* ctx) {
  QM_CAMERA();
  (void)camera;
  // CameraIndex cannot be -1 here, since the macro has already found the camera; a current camera
  // of -1 therefore never matches.
  return ctx->setIntegerResult(Graph()->m_current_camera == CameraIndex(m_id) ? 1 : 0);
}

bool qmCamera::setManualAspect(qmAPIContext* ctx, unsigned manual) {
  QM_CAMERA();
  // Any non-zero value sets the bit, and the camera's other flags are preserved either way.
  camera->m_flags = manual ? uint8_t(camera->m_flags | Camera::kManualAspect)
                           : uint8_t(camera->m_flags & ~Camera::kManualAspect);
  Graph()->Changed();
  return true;
}

bool qmCamera::setAspectRatio(qmAPIContext* ctx, double aspect) {
  if (m_id < 0) return ctx->setError(kInvalid);
  // The number is tested before the camera is looked up, so a non-finite value on a valid id is
  // reported as such even if the node is no camera. The other numeric camera setters keep this
  // order.
  if (!Finite(ctx, aspect, "aspect")) return false;
  QM_CAMERA();
  // Only the ratio changes; the kManualAspect flag is left as setManualAspect last set it.
  camera->m_dAspectRatio = aspect;
  Graph()->Changed();
  return true;
}

bool qmCamera::setOffset(qmAPIContext* ctx, double x, double y) {
  if (m_id < 0) return ctx->setError(kInvalid);
  // Both offsets are tested before either is written, so a bad y cannot leave a new x behind.
  if (!Finite(ctx, x, "x") || !Finite(ctx, y, "y")) return false;
  QM_CAMERA();
  camera->m_dOffsetX = x;
  camera->m_dOffsetY = y;
  Graph()->Changed();
  return true;
}

bool qmCamera::setFieldOfView(qmAPIContext* ctx, double fov) {
  if (m_id < 0) return ctx->setError(kInvalid);
  if (!Finite(ctx, fov, "fov")) return false;
  QM_CAMERA();
  // Stored as given, without any unit conversion, and getFieldOfView returns it the same way.
  camera->m_dFOV = fov;
  Graph()->Changed();
  return true;
}

bool qmCamera::getManualAspect(qmAPIContext* ctx) {
  QM_CAMERA();
  // Reduces the flag bit to exactly 1 or 0, whatever its position in m_flags.
  return ctx->setIntegerResult((camera->m_flags & Camera::kManualAspect) ? 1 : 0);
}

bool qmCamera::getAspectRatio(qmAPIContext* ctx) {
  QM_CAMERA();
  return Floating(ctx, camera->m_dAspectRatio, "Cam.m_dAspectRatio");
}

bool qmCamera::getFieldOfView(qmAPIContext* ctx) {
  QM_CAMERA();
  return Floating(ctx, camera->m_dFOV, "Cam.m_dFOV");
}

bool qmCamera::getOffsetX(qmAPIContext* ctx) {
  QM_CAMERA();
  return Floating(ctx, camera->m_dOffsetX, "Cam.m_dOffsetX");
}

bool qmCamera::getOffsetY(qmAPIContext* ctx) {
  QM_CAMERA();
  return Floating(ctx, camera->m_dOffsetY, "Cam.m_dOffsetY");
}

bool qmCamera::getNearPlane(qmAPIContext* ctx) {
  QM_CAMERA();
  // The methods here only read the near plane distance; none of them sets it.
  return Floating(ctx, camera->m_dNearPlane, "Cam.m_dNearPlane");
}
#undef QM_CAMERA

// Vehicles: each state setter feeds one predictor with (time, value inside).

#define QM_STATE(method, name, predictor, convert)                                  \
  bool qmVehicle::method(qmAPIContext* ctx, double value, double time) {            \
    if (m_id < 0) return ctx->setError(kInvalid);                                   \
    if (!Finite(ctx, value, name) || !Finite(ctx, time, "fTime")) return false;     \
    VehicleNode* vehicle = VehicleOf(m_id);                                         \
    if (!vehicle) return ctx->setError(kNotVehicle);                                \
    vehicle->predictor.add_sample(time, convert);                                   \
    return true;                                                                    \
  }
// The script passes value then time, while add_sample takes time first. Angles are stored in
// radians, and altitude goes to m_distance as 1.0 plus graph units, so altitude 0 is the sample
// 1.0. Each quantity has its own predictor, so samples for different quantities may carry
// different times.
QM_STATE(setLongitudeState, "fLon", m_longitude, value * earth::kRadiansPerDegree)
QM_STATE(setLatitudeState, "fLat", m_latitude, value * earth::kRadiansPerDegree)
QM_STATE(setAltitudeState, "fAlt", m_distance, 1.0 + value / earth::kMetersPerUnit)
QM_STATE(setHeadingState, "fHead", m_heading, value * earth::kRadiansPerDegree)
QM_STATE(setPitchState, "fPit", m_pitch, value * earth::kRadiansPerDegree)
QM_STATE(setRollState, "fRoll", m_roll, value * earth::kRadiansPerDegree)
#undef QM_STATE

bool qmVehicle::predictState(qmAPIContext* ctx, double time) {
  if (m_id < 0) return ctx->setError(kInvalid);
  if (!Finite(ctx, time, "fTime")) return false;
  VehicleNode* vehicle = VehicleOf(m_id);
  if (!vehicle) return ctx->setError(kNotVehicle);
  // `time` must be on the same scale as the times given to the state setters, because the
  // predictors hold those times unchanged.
  vehicle->SetFromPrediction(time);
  return true;
}

bool qmVehicle::resetStates(qmAPIContext* ctx) {
  if (m_id < 0) return ctx->setError(kInvalid);
  VehicleNode* vehicle = VehicleOf(m_id);
  if (!vehicle) return ctx->setError(kNotVehicle);
  // A newly built node supplies predictors in their starting state. Only the six predictors are
  // copied over, so the vehicle keeps its id, flags, pose and place in the tree.
  const VehicleNode fresh(false);
  vehicle->m_longitude = fresh.m_longitude;
  vehicle->m_latitude = fresh.m_latitude;
  vehicle->m_distance = fresh.m_distance;
  vehicle->m_heading = fresh.m_heading;
  vehicle->m_pitch = fresh.m_pitch;
  vehicle->m_roll = fresh.m_roll;
  return true;
}

// Models: every setter reaches each material mesh of the model.

#define QM_MODEL() \
  if (m_id < 0) return ctx->setError(kInvalid)

bool qmObject3d::setTexture(qmAPIContext* ctx, const char* file) {
  QM_MODEL();
  // The dispatcher receives the node id, the per-mesh setter and the value to pass to it; the
  // model methods below all work this way. A null file name is sent as an empty one.
  Graph()->SetTriangleMesh(uint32_t(m_id), &SceneGraph::SetTriangleMeshTexture, qm::string(file ? file : ""));
  return true;
}

bool qmObject3d::setTextureAsFont(qmAPIContext* ctx, const char* font, const char* text, qmClass* color,
                                  qmClass* shadow) {
  QM_MODEL();
  // Both vectors are tested before either is cast or read, so a bad shadow changes nothing even
  // when the colour is valid.
  for (qmClass* v : {color, shadow})
    if (!v || v->classId() != qmVector::classTag) return ctx->setError("Parameter is not a qmVector!");
  const qmVector* c = static_cast<const qmVector*>(color);
  const qmVector* s = static_cast<const qmVector*>(shadow);
  SceneGraph::FontTexInfo info;
  info.text = text ? text : "";
  info.font = font ? font : "";
  // The vector's x, y, z and w are read as red, green, blue and alpha.
  info.colour = Colour(c->x, c->y, c->z, c->w);
  info.shadow = Colour(s->x, s->y, s->z, s->w);
  Graph()->SetTriangleMesh(uint32_t(m_id), &SceneGraph::SetTriangleMeshTextureAsFont, info);
  return true;
}

bool qmObject3d::setTextureWrapMode(qmAPIContext* ctx, const char* mode) {
  QM_MODEL();
  const char* m = mode ? mode : "";
  // Compares only the first five letters and ignores case: "Clamp" and "clamp_to_edge" give 0,
  // while "cla", "repeat" and a null mode give 1.
  const unsigned wrap = strncasecmp(m, "clamp", 5) == 0 ? 0u : 1u;
  Graph()->SetTriangleMesh(uint32_t(m_id), &SceneGraph::SetTriangleMeshTexWrapMode, wrap);
  return true;
}

bool qmObject3d::resetUVs(qmAPIContext* ctx) {
  QM_MODEL();
  // The 0 only fills the dispatcher's value argument.
  Graph()->SetTriangleMesh(uint32_t(m_id), &SceneGraph::ResetTriangleMeshUVs, 0);
  return true;
}

bool qmObject3d::translateUVs(qmAPIContext* ctx, double x, double y) {
  QM_MODEL();
  // The offsets are passed on as given, since texture coordinates are not lengths in metres.
  Graph()->SetTriangleMesh(uint32_t(m_id), &SceneGraph::TranslateTriangleMeshUVs, Vector2<double>(x, y));
  return true;
}

bool qmObject3d::rotateUVs(qmAPIContext* ctx, double x, double y, double z) {
  QM_MODEL();
  // Angles arrive in degrees, so 180 is passed on as pi.
  Graph()->SetTriangleMesh(uint32_t(m_id), &SceneGraph::RotateTriangleMeshUVs,
                           Vector3<double>(x, y, z) * earth::kRadiansPerDegree);
  return true;
}

bool qmObject3d::scaleUVs(qmAPIContext* ctx, double x, double y) {
  QM_MODEL();
  // One factor for each texture axis, passed on without conversion.
  Graph()->SetTriangleMesh(uint32_t(m_id), &SceneGraph::ScaleTriangleMeshUVs, Vector2<double>(x, y));
  return true;
}

bool qmObject3d::setDiffuse(qmAPIContext* ctx, double r, double g, double b, double a) {
  QM_MODEL();
  // Alpha travels with the colour here, whereas setOpacity goes through a setter of its own.
  Graph()->SetTriangleMesh(uint32_t(m_id), &SceneGraph::SetTriangleMeshDiffuse, Colour(r, g, b, a));
  return true;
}

bool qmObject3d::setAmbient(qmAPIContext* ctx, double r, double g, double b, double a) {
  QM_MODEL();
  Graph()->SetTriangleMesh(uint32_t(m_id), &SceneGraph::SetTriangleMeshAmbient, Colour(r, g, b, a));
  return true;
}

bool qmObject3d::setEmission(qmAPIContext* ctx, double r, double g, double b, double a) {
  QM_MODEL();
  Graph()->SetTriangleMesh(uint32_t(m_id), &SceneGraph::SetTriangleMeshEmission, Colour(r, g, b, a));
  return true;
}

bool qmObject3d::setSpecular(qmAPIContext* ctx, double r, double g, double b, double a, double shininess) {
  QM_MODEL();
  // Shininess is bundled with the colour so that both reach a mesh in one call. The fields are
  // filled by position, so the order must match SpecularInfo.
  const SceneGraph::SpecularInfo info{float(r), float(g), float(b), float(a), float(shininess)};
  Graph()->SetTriangleMesh(uint32_t(m_id), &SceneGraph::SetTriangleMeshSpecular, info);
  return true;
}

bool qmObject3d::setOpacity(qmAPIContext* ctx, double opacity) {
  QM_MODEL();
  Graph()->SetTriangleMesh(uint32_t(m_id), &SceneGraph::SetTriangleMeshOpacity, float(opacity));
  return true;
}
#undef QM_MODEL

// Dynamic meshes. An empty slot or a node that shows nothing changes
// nothing; an instance of another kind is no mesh handle at all.

#define QM_MESH()                                                              \
  if (m_id < 0) return ctx->setError(kInvalid);                                \
  {                                                                            \
    ISceneNode* n = NodeAt(m_id);                                              \
    if (n && n->GetKind() == ISceneNode::kInstance && !Graph()->DynamicMeshNode(uint32_t(m_id))) \
      return ctx->setError(kInvalid);                                          \
  }

bool qmMesh::setColor(qmAPIContext* ctx, double r, double g, double b, double a) {
  QM_MESH();
  // The check above lets an empty slot through, so a call on a removed node still returns true and
  // changes nothing.
  Graph()->SetDynamicMesh(uint32_t(m_id), &SceneGraph::SetDynamicMeshColor, Colour(r, g, b, a));
  return true;
}

bool qmMesh::setType(qmAPIContext* ctx, const char* type) {
  QM_MESH();
  // Singular and plural words share a value, so "triangle" and "triangles" both give 4. Matching
  // is case-sensitive.
  static const struct {
    const char* word;
    unsigned type;
  } kTypes[] = {{"triangle", 4}, {"triangles", 4}, {"line", 1},          {"lines", 1},         {"linestrip", 2},
                {"lineloop", 3}, {"trianglefan", 6}, {"trianglestrip", 5}, {"polygon", 7}};
  // A null or unknown word keeps this value, so it selects points rather than raising an error.
  unsigned value = 0;  // points
  for (const auto& t : kTypes)
    if (type && std::strcmp(type, t.word) == 0) value = t.type;
  Graph()->SetDynamicMesh(uint32_t(m_id), &SceneGraph::SetDynamicMeshType, value);
  return true;
}

bool qmMesh::setPointSize(qmAPIContext* ctx, double size) {
  QM_MESH();
  // Sent as a double, without conversion to or from metres.
  Graph()->SetDynamicMesh(uint32_t(m_id), &SceneGraph::SetDynamicMeshPointSize, size);
  return true;
}

bool qmMesh::setLineWidth(qmAPIContext* ctx, double width) {
  QM_MESH();
  Graph()->SetDynamicMesh(uint32_t(m_id), &SceneGraph::SetDynamicMeshLineWidth, width);
  return true;
}

bool qmMesh::addVertex(qmAPIContext* ctx, double x, double y, double z) {
  if (m_id < 0) return ctx->setError(kInvalid);
  if (!Finite(ctx, x, "x") || !Finite(ctx, y, "y") || !Finite(ctx, z, "z")) return false;
  QM_MESH();
  // Coordinates are taken in graph units; the fourth component of 1 marks a position, so a
  // translation applies to it.
  Graph()->SetDynamicMesh(uint32_t(m_id), &SceneGraph::AppendDynamicMesh, Vector4<double>(x, y, z, 1.0));
  return true;
}

bool qmMesh::addVertexMeters(qmAPIContext* ctx, double x, double y, double z) {
  if (m_id < 0) return ctx->setError(kInvalid);
  if (!Finite(ctx, x, "x") || !Finite(ctx, y, "y") || !Finite(ctx, z, "z")) return false;
  QM_MESH();
  // Converts metres to graph units, so a coordinate of kMetersPerUnit becomes 1.0; otherwise the
  // vertex takes the same path as in addVertex.
  const double k = 1.0 / earth::kMetersPerUnit;
  Graph()->SetDynamicMesh(uint32_t(m_id), &SceneGraph::AppendDynamicMesh, Vector4<double>(x * k, y * k, z * k, 1.0));
  return true;
}

bool qmMesh::addVertexPolar(qmAPIContext* ctx, double longitude, double latitude, double altitude) {
  if (m_id < 0) return ctx->setError(kInvalid);
  if (!Finite(ctx, longitude, "lon") || !Finite(ctx, latitude, "lat") || !Finite(ctx, altitude, "alt")) return false;
  QM_MESH();
  // Uses a separate append function because the three values are longitude, latitude and distance,
  // not x, y and z. Longitude 90, latitude 0 and altitude 0 are sent as (pi/2, 0, 1.0).
  Graph()->SetDynamicMesh(uint32_t(m_id), &SceneGraph::AppendDynamicMeshPolar,
                          Vector3<double>(longitude * earth::kRadiansPerDegree, latitude * earth::kRadiansPerDegree,
                                          1.0 + altitude / earth::kMetersPerUnit));
  return true;
}

bool qmMesh::clear(qmAPIContext* ctx) {
  QM_MESH();
  // ClearDynamicMesh needs no number; the 0 fills the dispatcher's value argument.
  Graph()->SetDynamicMesh(uint32_t(m_id), &SceneGraph::ClearDynamicMesh, 0);
  return true;
}

bool qmMesh::setAsFrustum(qmAPIContext* ctx, double fov, double aspect, double near_plane, double far_plane) {
  if (m_id < 0) return ctx->setError(kInvalid);
  if (!Finite(ctx, fov, "fov") || !Finite(ctx, aspect, "aspectRatio") || !Finite(ctx, far_plane, "far_plane"))
    return false;
  QM_MESH();
  // Filled by position, so the order here must stay that of FrustumInfo: field of view, aspect,
  // near, far.
  const SceneGraph::FrustumInfo info{fov, aspect, near_plane, far_plane};
  Graph()->SetDynamicMesh(uint32_t(m_id), &SceneGraph::SetDynamicMeshAsFrustum, info);
  return true;
}

// qmShape has no class id, so no script can make one: only C++ code that
// made one (and destroys it) can hand it over. Its type is its class.
bool qmMesh::convertFromShape(qmAPIContext* ctx, qmClass* shape_file, unsigned shape_index, double elevation) {
  if (m_id < 0) return ctx->setError(kInvalid);
  // The cast gives null both for a null argument and for an object of another class, so one test
  // covers the two cases.
  core::qmShape* shape = dynamic_cast<core::qmShape*>(shape_file);
  if (!shape) return ctx->setError("Parameter is not a qmShape!");
  if (!Finite(ctx, elevation, "elevation")) return false;
  // With no graph running the conversion is skipped and the call still succeeds.
  if (SceneGraph* graph = Graph())
    graph->ConvertDynamicMeshFromShape(uint32_t(m_id), shape->shape, shape_index, static_cast<float>(elevation));
  return true;
}

bool qmMesh::convertToShape(qmAPIContext* ctx, qmClass* shape_file) {
  if (m_id < 0) return ctx->setError(kInvalid);
  core::qmShape* shape = dynamic_cast<core::qmShape*>(shape_file);
  if (!shape) return ctx->setError("Parameter is not a qmShape!");
  if (SceneGraph* graph = Graph()) graph->ConvertDynamicMeshToShape(uint32_t(m_id), shape->shape);
  // The result is the same shape object that was passed in, not a new one.
  return ctx->setObjectResult(shape, true);
}

bool qmMesh::isWaiting(qmAPIContext* ctx) {
  if (m_id < 0) return ctx->setError(kInvalid);
  SceneGraph* graph = Graph();
  // The mesh lookup has to come before the waiting test, which is then asked only about a node
  // that shows a dynamic mesh. A missing graph or mesh answers 0 rather than an error; only a
  // negative id is refused.
  return ctx->setIntegerResult(graph && graph->DynamicMeshNode(uint32_t(m_id)) && graph->IsDynamicMeshWaiting(uint32_t(m_id)) ? 1 : 0);
}
#undef QM_MESH
