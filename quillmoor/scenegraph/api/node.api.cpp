// qmScenegraphNode: a handle on one node of the graph's table. Each method
// tests the handle first, then its numbers in argument order, and only then
// makes its one change, so a refused call changes nothing.
#include <cmath>
#include <string>

#include "framework/core/api/builtins.h"
#include "framework/core/system/memory.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/scenegraph/api/node.api.common.h"
#include "quillmoor/scenegraph/api/scenegraph.api.h"
#include "quillmoor/scenegraph/model.object.h"
#include "quillmoor/scenegraph/scenegraph.h"

using sgapi::Finite;
using sgapi::Graph;
using sgapi::HandOut;

namespace {

// Turns script calls on a node handle into changes or readings of the graph's node table. A handle
// holds only an id, so each method looks the node up again when it needs it, and a negative id
// means the handle refers to nothing. Angles cross this boundary in degrees and are stored in
// radians; altitudes and lengths cross in metres, except in the Units variants, and are stored in
// graph units. Direct edits to a node end with Bump, while the transforms, creation and changes of
// parent go through the SceneGraph's own methods.
const char kInvalid[] = "Invalid node!";

// The node of `id` when it is a pose-carrying node, else null.
ISceneNode* SceneNodeOf(int32_t id) {
  SceneGraph* graph = Graph();
  return graph && id >= 0 ? graph->GetSceneNode(static_cast<uint32_t>(id)) : nullptr;
}

// Pose methods refuse relative nodes: their pose is their parent's business.
ISceneNode* WorldNodeOf(int32_t id) {
  ISceneNode* node = SceneNodeOf(id);
  return node && !node->IsRelative() ? node : nullptr;
}

// Scales metres down to graph units: a length of kMetersPerUnit metres becomes 1.0.
Vector3<double> Meters(double x, double y, double z) {
  return Vector3<double>(x, y, z) * (1.0 / earth::kMetersPerUnit);
}

// A non-finite component is logged but still returned. The fourth component of the result is 0.
bool Vector(qmAPIContext* ctx, const Vector3<double>& v) {
  sgapi::WarnIfNotFinite(v.x, "result->x");
  sgapi::WarnIfNotFinite(v.y, "result->y");
  sgapi::WarnIfNotFinite(v.z, "result->z");
  return ctx->setObjectResult(mem::pool_new<qmVector>(v.x, v.y, v.z, 0.0), true);
}

}  // namespace

// Sets the given error when there is no pose-carrying node, so a caller only has to return false
// on null.
ISceneNode* qmScenegraphNode::NodeOr(qmAPIContext* ctx, const char* message) {
  ISceneNode* node = SceneNodeOf(m_id);
  if (!node) ctx->setError(message);
  return node;
}

bool qmScenegraphNode::enable(qmAPIContext* ctx) {
  ISceneNode* node = NodeOr(ctx, kInvalid);
  if (!node) return false;
  node->SetFlag(ISceneNode::kEnabled, true);
  node->Bump();
  return true;
}

bool qmScenegraphNode::disable(qmAPIContext* ctx) {
  ISceneNode* node = NodeOr(ctx, kInvalid);
  if (!node) return false;
  node->SetFlag(ISceneNode::kEnabled, false);
  node->Bump();
  return true;
}

bool qmScenegraphNode::constrain(qmAPIContext* ctx, unsigned on) {
  ISceneNode* node = NodeOr(ctx, kInvalid);
  if (!node) return false;
  base::Orientation& o = node->m_orientation;
  // Both bits are set or cleared together, and the other orientation flags keep their values.
  const uint8_t keepUp = base::Orientation::kFixedRoll | base::Orientation::kEarthBound;
  o.m_flags = on ? uint8_t(o.m_flags | keepUp) : uint8_t(o.m_flags & ~keepUp);
  // Turning the constraint on levels the node at once by zeroing its roll, and SetEarth follows as
  // it does after the other writes to m_hpr or m_lla here. Turning it off leaves the pose alone.
  if (on) {
    o.m_hpr.z = 0.0;
    o.SetEarth();
  }
  node->Bump();
  return true;
}

bool qmScenegraphNode::setCullMode(qmAPIContext* ctx, const char* mode) {
  if (!NodeOr(ctx, kInvalid)) return false;
  // A null mode is read as empty, because a std::string must not be built from a null pointer.
  const std::string m = mode ? mode : "";
  // The words are case-sensitive, and anything other than "none" or "front", including an empty
  // mode, selects back-face culling.
  ISceneGraph::CULL_MODE cull = m == "none" ? ISceneGraph::kCullNone
                                : m == "front" ? ISceneGraph::kCullFront
                                               : ISceneGraph::kCullBack;
  Graph()->SetNodeCullMode(static_cast<uint32_t>(m_id), cull);
  return true;
}

bool qmScenegraphNode::setNodeTests(qmAPIContext* ctx, unsigned cam, unsigned size, unsigned earth,
                                    unsigned nearplane) {
  if (m_id < 0) return ctx->setError(kInvalid);
  // The sign was tested first so that a negative handle and an id without a scene node get
  // different messages; several methods below use the same pair of tests.
  ISceneNode* node = NodeOr(ctx, "ScenegraphNode is not a SceneNode");
  if (!node) return false;
  // The mask is built from zero and replaces the old one, so a test that is not asked for is
  // switched off. Only the lowest bit of each argument counts: cam 1, size 0, earth 3 and
  // nearplane 2 leave the camera and earth tests on.
  uint8_t tests = 0;
  if (cam & 1) tests |= ISceneNode::kCameraTest;
  if (size & 1) tests |= ISceneNode::kSizeTest;
  if (earth & 1) tests |= ISceneNode::kEarthTest;
  if (nearplane & 1) tests |= ISceneNode::kNearPlaneTest;
  node->m_tests = tests;
  node->Bump();
  return true;
}

bool qmScenegraphNode::scaleNearPlane(qmAPIContext* ctx, double scale) {
  if (m_id < 0) return ctx->setError(kInvalid);
  if (!Finite(ctx, scale, "fScale")) return false;
  ISceneNode* node = SceneNodeOf(m_id);
  // A scale of zero stands for no scaling and is stored as 1.
  const double value = scale == 0.0 ? 1.0 : scale;
  // An instance carries the factor itself. A model node does not, so its instance children receive
  // it instead; other kinds are refused.
  if (node && node->GetKind() == ISceneNode::kInstance) {
    static_cast<InstanceNode*>(node)->m_near_scale = value;
  } else if (node && node->GetKind() == ISceneNode::kObject3D) {
    SceneGraph* graph = Graph();
    // Child links are ids, and 0 ends the list, which works because 0 is the root and the root is
    // nobody's child.
    for (uint32_t c = node->m_first_child; c != 0; c = graph->GetSceneNode(c)->m_next_sibling) {
      ISceneNode* child = graph->GetSceneNode(c);
      // The walk ends at the first child that is not an instance, so instances placed after such a
      // child keep their own factor.
      if (child->GetKind() != ISceneNode::kInstance) break;
      static_cast<InstanceNode*>(child)->m_near_scale = value;
    }
  } else {
    return ctx->setError("ScenegraphNode is not an instance");
  }
  node->Bump();
  return true;
}

// Reads only the handle and does not consult the graph: removeNode sets the id to -1, after which
// this answers 0.
bool qmScenegraphNode::isValid(qmAPIContext* ctx) { return ctx->setIntegerResult(m_id >= 0 ? 1 : 0); }

bool qmScenegraphNode::isVisible(qmAPIContext* ctx) {
  ISceneNode* node = NodeOr(ctx, kInvalid);
  // Without a node the && yields false, and NodeOr has already set the error.
  return node && ctx->setIntegerResult((node->m_flags & ISceneNode::kVisible) ? 1 : 0);
}

bool qmScenegraphNode::isEnabled(qmAPIContext* ctx) {
  ISceneNode* node = NodeOr(ctx, kInvalid);
  return node && ctx->setIntegerResult(node->IsEnabled() ? 1 : 0);
}

bool qmScenegraphNode::getNodeID(qmAPIContext* ctx) {
  if (m_id < 0) return ctx->setError(kInvalid);
  return ctx->setIntegerResult(static_cast<unsigned>(m_id));
}

bool qmScenegraphNode::dumpNode(qmAPIContext* ctx, unsigned matrix) {
  if (m_id < 0) return ctx->setError(kInvalid);
  ISceneNode* node = NodeOr(ctx, "ScenegraphNode is not a SceneNode");
  if (!node) return false;
  node->m_orientation.Dump(matrix != 0);
  return true;
}

// Returns position and orientation in one new object. Relative nodes are accepted here, unlike in
// getWorldPosition and getWorldOrientation, and the numbers are then the ones stored in the node's
// own orientation.
bool qmScenegraphNode::getWorldInfo(qmAPIContext* ctx) {
  if (m_id < 0) return ctx->setError(kInvalid);
  ISceneNode* node = NodeOr(ctx, "Node is not a SceneNode");
  if (!node) return false;
  const base::Orientation& o = node->m_orientation;
  qmEarthPosition* p = mem::pool_new<qmEarthPosition>();
  p->longitude = o.m_lla.x * earth::kDegreesPerRadian;
  p->latitude = o.m_lla.y * earth::kDegreesPerRadian;
  // The stored z is 1.0 at altitude zero, so 1.0 is taken off before scaling to metres.
  p->altitude = (o.m_lla.z - 1.0) * earth::kMetersPerUnit;
  p->heading = o.m_hpr.x * earth::kDegreesPerRadian;
  p->pitch = o.m_hpr.y * earth::kDegreesPerRadian;
  p->roll = o.m_hpr.z * earth::kDegreesPerRadian;
  sgapi::WarnIfNotFinite(p->longitude, "result->longitude");
  sgapi::WarnIfNotFinite(p->latitude, "result->latitude");
  sgapi::WarnIfNotFinite(p->altitude, "result->altitude");
  sgapi::WarnIfNotFinite(p->heading, "result->heading");
  sgapi::WarnIfNotFinite(p->pitch, "result->pitch");
  sgapi::WarnIfNotFinite(p->roll, "result->roll");
  return ctx->setObjectResult(p, true);
}

bool qmScenegraphNode::setWorldInfo(qmAPIContext* ctx, qmClass* info) {
  if (m_id < 0) return ctx->setError(kInvalid);
  // The class id has to match before the cast below, since a script may pass any object.
  if (!info || info->classId() != qmEarthPosition::classTag)
    return ctx->setError("Parameter is not a qmEarthPosition!");
  const qmEarthPosition* p = static_cast<const qmEarthPosition*>(info);
  // Tested in field order, stopping at the first bad value, so the error names the first offending
  // field and the node is left untouched.
  if (!Finite(ctx, p->longitude, "earthPosition->longitude") || !Finite(ctx, p->latitude, "earthPosition->latitude") ||
      !Finite(ctx, p->altitude, "earthPosition->altitude") || !Finite(ctx, p->heading, "earthPosition->heading") ||
      !Finite(ctx, p->pitch, "earthPosition->pitch") || !Finite(ctx, p->roll, "earthPosition->roll"))
    return false;
  ISceneNode* node = WorldNodeOf(m_id);
  if (!node) return ctx->setError("setWorldNode needs a valid, non-local SceneNode");
  base::Orientation& o = node->m_orientation;
  // Longitude goes in x and latitude in y. For example, longitude 180, latitude 0 and altitude 0
  // store as (pi, 0, 1.0), and an altitude of kMetersPerUnit would make z 2.0.
  o.m_lla = Vector3<double>(p->longitude * earth::kRadiansPerDegree, p->latitude * earth::kRadiansPerDegree,
                            1.0 + p->altitude / earth::kMetersPerUnit);
  o.m_hpr = Vector3<double>(p->heading, p->pitch, p->roll) * earth::kRadiansPerDegree;
  // Has to come after both m_lla and m_hpr are written, so that it works from the complete new
  // pose.
  o.SetEarth();
  node->Bump();
  return true;
}

bool qmScenegraphNode::getWorldPosition(qmAPIContext* ctx) {
  if (m_id < 0) return ctx->setError(kInvalid);
  ISceneNode* node = WorldNodeOf(m_id);
  if (!node) return ctx->setError("getWorldPosition needs a valid, non-local SceneNode");
  // The reverse of the conversion in setWorldPosition: degrees for x and y, metres above altitude
  // zero for z.
  const Vector3<double>& lla = node->m_orientation.m_lla;
  return Vector(ctx, Vector3<double>(lla.x * earth::kDegreesPerRadian, lla.y * earth::kDegreesPerRadian,
                                     (lla.z - 1.0) * earth::kMetersPerUnit));
}

bool qmScenegraphNode::getWorldOrientation(qmAPIContext* ctx) {
  if (m_id < 0) return ctx->setError(kInvalid);
  ISceneNode* node = WorldNodeOf(m_id);
  if (!node) return ctx->setError("getWorldOrientation needs a valid, non-local SceneNode");
  // The result vector holds heading, pitch and roll in x, y and z, in degrees.
  return Vector(ctx, node->m_orientation.m_hpr * earth::kDegreesPerRadian);
}

bool qmScenegraphNode::setWorldPosition(qmAPIContext* ctx, double longitude, double latitude, double altitude) {
  if (m_id < 0) return ctx->setError(kInvalid);
  if (!Finite(ctx, longitude, "longitude") || !Finite(ctx, latitude, "latitude") ||
      !Finite(ctx, altitude, "altitude"))
    return false;
  ISceneNode* node = WorldNodeOf(m_id);
  if (!node) return ctx->setError("setWorldPosition needs a valid, non-local SceneNode");
  // Only the position is replaced; m_hpr keeps its heading, pitch and roll.
  node->m_orientation.m_lla = Vector3<double>(longitude * earth::kRadiansPerDegree,
                                              latitude * earth::kRadiansPerDegree,
                                              1.0 + altitude / earth::kMetersPerUnit);
  node->m_orientation.SetEarth();
  node->Bump();
  return true;
}

bool qmScenegraphNode::setWorldOrientation(qmAPIContext* ctx, double heading, double pitch, double roll) {
  if (m_id < 0) return ctx->setError(kInvalid);
  if (!Finite(ctx, heading, "heading") || !Finite(ctx, pitch, "pitch") || !Finite(ctx, roll, "roll")) return false;
  ISceneNode* node = WorldNodeOf(m_id);
  if (!node) return ctx->setError("setWorldOrientation needs a valid, non-local SceneNode");
  // Only the angles are replaced; m_lla stays as it was.
  node->m_orientation.m_hpr = Vector3<double>(heading, pitch, roll) * earth::kRadiansPerDegree;
  node->m_orientation.SetEarth();
  node->Bump();
  return true;
}

bool qmScenegraphNode::getBoundingBoxSize(qmAPIContext* ctx) {
  if (m_id < 0) return ctx->setError(kInvalid);
  ISceneNode* node = NodeOr(ctx, "Node is not a SceneNode");
  if (!node) return false;
  // The column lengths are the node's own scale along each axis.
  const Vector4<double> k = node->m_orientation.m_matrix.get_scale();
  const Vector3<double> extent = node->m_box.max - node->m_box.min;
  // With a scale of 2 on x and a box from -1 to 3, the extent is 4 and the size 8 units, which the
  // return line turns into metres. The absolute values keep each size from going negative.
  const Vector3<double> size(std::fabs(k.x * extent.x), std::fabs(k.y * extent.y), std::fabs(k.z * extent.z));
  return Vector(ctx, size * earth::kMetersPerUnit);
}

// The transforms: a table entry past the end or empty does nothing and the
// call still succeeds.
#define QM_TRANSFORM(method, op, convert, a, b, c)                                                \
  bool qmScenegraphNode::method(qmAPIContext* ctx, double x, double y, double z) {              \
    if (m_id < 0) return ctx->setError(kInvalid);                                               \
    if (!Finite(ctx, x, a) || !Finite(ctx, y, b) || !Finite(ctx, z, c)) return false;            \
    if (SceneGraph* graph = Graph()) graph->TransformNode(uint32_t(m_id), &ISceneNode::op, convert); \
    return true;                                                                                 \
  }
// These differ only in the ISceneNode operation and in how the three numbers are converted. The
// Units variants pass graph units straight through, the other translations take metres, rotateHPR
// turns degrees into radians (90 becomes pi/2), and scale passes plain factors with a fourth
// component of 1. The last three macro arguments are the names used in error messages.
QM_TRANSFORM(translate, Translate, Meters(x, y, z), "x", "y", "z")
QM_TRANSFORM(translateUnits, Translate, Vector3<double>(x, y, z), "x", "y", "z")
QM_TRANSFORM(translateCurve, TranslateCurve, Meters(x, y, z), "x", "y", "z")
QM_TRANSFORM(translateLocal, TranslateLocal, Meters(x, y, z), "x", "y", "z")
QM_TRANSFORM(translateLocalUnits, TranslateLocal, Vector3<double>(x, y, z), "x", "y", "z")
QM_TRANSFORM(translateLocalCurve, TranslateLocalCurve, Meters(x, y, z), "x", "y", "z")
QM_TRANSFORM(rotateHPR, Rotate, Vector3<double>(x, y, z) * earth::kRadiansPerDegree, "heading", "pitch", "roll")
QM_TRANSFORM(scale, Scale, Vector4<double>(x, y, z, 1.0), "x", "y", "z")
#undef QM_TRANSFORM

bool qmScenegraphNode::resetTransform(qmAPIContext* ctx) {
  if (m_id < 0) return ctx->setError(kInvalid);
  // ResetTransform has no numbers to receive; the 0 only fills TransformNode's value argument.
  if (SceneGraph* graph = Graph()) graph->TransformNode(uint32_t(m_id), &ISceneNode::ResetTransform, 0);
  return true;
}

bool qmScenegraphNode::scaleToWorld(qmAPIContext* ctx, const char* unit) {
  if (m_id < 0) return ctx->setError(kInvalid);
  const unsigned code = base::Units::string_to_unit(unit ? unit : "");
  // Codes of 8 and above are refused before the table is indexed. A null unit is looked up as an
  // empty string.
  if (code >= 8) return ctx->setError("Unknown unit type for scaleToWorld()!");
  // The table entry is divided by metres per graph unit, so a unit whose entry is 1 gives 1 /
  // kMetersPerUnit. The same factor goes to all three axes, keeping the proportions.
  const double f = base::Units::m_unit_table[code] / earth::kMetersPerUnit;
  if (SceneGraph* graph = Graph())
    graph->TransformNode(uint32_t(m_id), &ISceneNode::Scale, Vector4<double>(f, f, f, 1.0));
  return true;
}

bool qmScenegraphNode::nodeLookAt(qmAPIContext* ctx, double longitude, double latitude, double altitude) {
  if (m_id < 0) return ctx->setError(kInvalid);
  if (!Finite(ctx, longitude, "lon") || !Finite(ctx, latitude, "lat") || !Finite(ctx, altitude, "alt")) return false;
  ISceneNode* node = NodeOr(ctx, "ScenegraphNode is not a SceneNode");
  if (!node) return false;
  // The target is given to LookAt in stored form: radians for longitude and latitude, and a
  // distance that is 1.0 at altitude zero.
  static_cast<SceneNode*>(node)->LookAt(Vector3<double>(longitude * earth::kRadiansPerDegree,
                                                       latitude * earth::kRadiansPerDegree,
                                                       1.0 + altitude / earth::kMetersPerUnit));
  node->Bump();
  return true;
}

// The create methods hand out the new node in a handle of the matching class.
#define QM_CREATE(method, add, cls)                                          \
  bool qmScenegraphNode::method(qmAPIContext* ctx, unsigned relative) {      \
    if (!NodeOr(ctx, kInvalid)) return false;                                \
    const uint32_t id = Graph()->add(uint32_t(m_id), relative != 0);         \
    if (!Graph()->GetSceneNode(id)) return ctx->setError(kInvalid);          \
    return HandOut(ctx, cls::classTag, static_cast<int32_t>(id));            \
  }
// Each line pairs a SceneGraph add method with the handle class returned to the script. The
// current node becomes the parent, any non-zero `relative` counts as true, and the new id is
// looked up before it is handed out, so a failed add ends in an error instead of a handle.
QM_CREATE(createNode, AddNode, qmScenegraphNode)
QM_CREATE(createVehicle, AddVehicleNode, qmVehicle)
QM_CREATE(createMesh, AddDynamicMesh, qmMesh)
QM_CREATE(createCamera, AddCamera, qmCamera)
#undef QM_CREATE

bool qmScenegraphNode::createObject3d(qmAPIContext* ctx, const char* file, unsigned relative) {
  if (!NodeOr(ctx, kInvalid)) return false;
  // Refused before a model is allocated, so there is nothing to release on this path.
  if (!file) return ctx->setError("Name is invalid, or Object3d could not be created");
  Object3D* model = mem::make<Object3D>();
  model->Setup(file);
  // Stays at kNoNode when the file does not load, as nothing is then sent to the graph.
  uint32_t id = SceneGraph::kNoNode;
  if (model->IsLoaded()) id = model->SendToSceneGraph(uint32_t(m_id), relative != 0);
  // The model node holds its own reference; ours goes either way.
  const bool loaded = model->IsLoaded();
  model->Release();
  if (!loaded) return ctx->setError("Failed to load Object3D!");
  if (!Graph()->GetSceneNode(id)) return ctx->setError(kInvalid);
  return HandOut(ctx, qmObject3d::classTag, static_cast<int32_t>(id));
}

// Makes a second handle on the same id. The handles are independent: removeNode through one does
// not change the id held by the other.
bool qmScenegraphNode::getNode(qmAPIContext* ctx) {
  if (m_id < 0) return ctx->setError(kInvalid);
  return HandOut(ctx, qmScenegraphNode::classTag, m_id);
}

bool qmScenegraphNode::removeNode(qmAPIContext* ctx) {
  if (m_id < 0) return ctx->setError(kInvalid);
  if (SceneGraph* graph = Graph()) graph->RemoveNode(uint32_t(m_id));
  // Cleared even when no graph is running, so later calls through this handle fail with the
  // invalid-node error.
  m_id = -1;
  return true;
}

bool qmScenegraphNode::abandonParentNode(qmAPIContext* ctx) {
  if (!NodeOr(ctx, kInvalid)) return false;
  Graph()->AbandonParentNode(uint32_t(m_id));
  return true;
}

bool qmScenegraphNode::adoptChildNode(qmAPIContext* ctx, qmClass* node) {
  if (!NodeOr(ctx, kInvalid)) return false;
  // Has to come before the cast on the next line, because a script can pass any object or none.
  if (!sgapi::IsNodeHandle(node)) return ctx->setError("Parameter is not a qmScenegraphNode!");
  const int32_t child = static_cast<qmScenegraphNode*>(node)->m_id;
  if (!SceneNodeOf(child)) return ctx->setError(kInvalid);
  // The child's id comes first and the new parent's second; swapping them would reverse the
  // adoption.
  Graph()->AdoptChildNode(uint32_t(child), uint32_t(m_id));
  return true;
}
