// qmScenegraph: the graph as a whole (root, current camera, picking, scene
// light, text measures), and the pieces the node classes share.
#include <cmath>
#include <limits>

#include "framework/core/api/builtins.h"
#include "framework/core/api/pointer.registry.h"
#include "framework/core/debug/log.h"
#include "framework/core/system/memory.h"
#include "interfaces/framework/font.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/misc/geodesy.h"
#include "quillmoor/base/scripting/api.args.h"
#include "quillmoor/scenegraph/api/node.api.common.h"
#include "quillmoor/scenegraph/api/scenegraph.api.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace sgapi {

// Carries out the script calls that concern the whole graph, and holds helpers the node classes
// share for finding the graph, refusing non-finite numbers and handing out node objects. A call
// that touches the graph fetches it first and fails with an error when there is none. Picking is
// answered later: pick allocates a request and sends it through the graph as an integer handle,
// and the callback turns it back into a pointer, calls the script's function and frees it.
// concatHPR is arithmetic on vectors and needs no graph.
SceneGraph* Graph() { return g_pSceneGraph; }

// Infinities are refused too, with the same NAN wording. Callers can return false straight away,
// since the error is already set.
bool Finite(qmAPIContext* ctx, double v, const char* name) {
  if (std::isfinite(v)) return true;
  qm::string message = qm::string("NAN value passed for ") + name + "!\n";
  return ctx->setError(message.c_str());
}

// For values going out to a script: it only logs, and the caller still returns the value.
void WarnIfNotFinite(double v, const char* name) {
  if (!std::isfinite(v)) debug::LogWarning("scenegraph", "Engine is passing NAN value %s to the api!\n", name);
}

// `cls` must be the tag of a node class, because the new object is cast to qmScenegraphNode
// without a test. The id is stored unchecked, so a caller that needs a live node has to look it up
// first.
bool HandOut(qmAPIContext* ctx, unsigned cls, int32_t id) {
  qmScenegraphNode* node = static_cast<qmScenegraphNode*>(qmAPIinstantiateClass(cls));
  if (!node) return ctx->setError("Could not create the node object");
  node->m_id = id;
  return ctx->setObjectResult(node, true);
}

// Makes the cast to qmScenegraphNode valid for objects that come from a script. Zero is refused
// first, since it would otherwise match a class whose tag is still 0.
bool IsNodeHandle(const qmClass* object) {
  if (!object) return false;
  const unsigned c = object->classId();
  return c != 0 && (c == qmScenegraphNode::classTag || c == qmVehicle::classTag || c == qmObject3d::classTag ||
                    c == qmMesh::classTag || c == qmCamera::classTag);
}

}  // namespace sgapi

namespace {

const char kNoGraph[] = "The scene graph is not running";

// A pick request: the callee's function and user value, and the token that
// named the function, dropped with the answer.
struct PickRequest {
  qmCallbackInfo info;
  unsigned token = 0;
};

// The graph answers a pick after the frame's drawing, with the API lock
// released. The callee gets a node object it may retain; the one reference
// held here for the call is let go afterwards.
void qmScenegraph_onPick(uint64_t handle, int32_t id) {
  // Takes back ownership of the request that pick allocated; it must be answered once only, since
  // it is freed below.
  PickRequest* request = reinterpret_cast<PickRequest*>(static_cast<uintptr_t>(handle));
  if (!request) return;
  qmScenegraphNode* node = static_cast<qmScenegraphNode*>(qmAPIinstantiateClass(qmScenegraphNode::classTag));
  if (node) {
    // The id is passed on as the graph reports it, without a lookup.
    node->m_id = id;
    node->retain();
    qmCallback* callback = mem::pool_new<qmCallback>();
    callback->setInfo(request->info);
    callback->call(node);
    mem::pool_delete(callback);
    node->release();
  }
  // Runs even when no node object could be made, so the token and the request are released on
  // either path.
  core::PointerRegistry::Drop(request->token);
  mem::pool_delete(request);
}

// `part` is a pointer to member that selects ambient, diffuse or specular, so the three setters
// share one body. The fourth component is fixed at 1.
bool Light(qmAPIContext* ctx, Vector4<float> LightSource::*part, double r, double g, double b) {
  SceneGraph* graph = sgapi::Graph();
  if (!graph) return ctx->setError(kNoGraph);
  graph->m_light.*part = Vector4<float>(float(r), float(g), float(b), 1.0f);
  graph->Changed();
  return true;
}

bool FontSize(qmAPIContext* ctx, const char* font, const char* text, bool width) {
  SceneGraph* graph = sgapi::Graph();
  if (!graph) return ctx->setError(kNoGraph);
  // A null font name is looked up as the empty string. An entry that exists but holds no font
  // gives the same error as a missing one.
  auto found = graph->m_fonts.find(qm::string(font ? font : ""));
  if (found == graph->m_fonts.end() || !found->second) return ctx->setError("Font not found");
  const Vector2<int> size = found->second->GetSize(qm::string(text ? text : ""), 1);
  return ctx->setIntegerResult(static_cast<unsigned>(width ? size.x : size.y));
}

// A screen coordinate as a pixel; values no pixel has become -1.
int Pixel(double v) {
  const double t = std::trunc(v);
  // The range test must come before the cast, as converting an out-of-range double to int is
  // undefined. 1920.7 becomes 1920, -0.5 becomes 0, and 3e9 becomes -1; a NaN fails both
  // comparisons and also gives -1.
  return t >= std::numeric_limits<int>::min() && t <= std::numeric_limits<int>::max() ? static_cast<int>(t) : -1;
}

}  // namespace

bool qmScenegraph::setRenderBoundingBoxes(qmAPIContext* ctx, unsigned enable) {
  SceneGraph* graph = sgapi::Graph();
  if (!graph) return ctx->setError(kNoGraph);
  // Only the lowest bit counts, so 1 and 3 switch the boxes on while 0 and 2 switch them off.
  graph->ShowBoundingBoxes((enable & 1) != 0);
  return true;
}

// The root is always id 0, so no graph is consulted here.
bool qmScenegraph::getRootNode(qmAPIContext* ctx) { return sgapi::HandOut(ctx, qmScenegraphNode::classTag, 0); }

bool qmScenegraph::getCurrentCamera(qmAPIContext* ctx) {
  SceneGraph* graph = sgapi::Graph();
  Camera* camera = graph ? graph->GetCurrentCamera() : nullptr;
  // A missing graph and a missing current camera give the same error.
  if (!camera) return ctx->setError("Invalid node!");
  return sgapi::HandOut(ctx, qmCamera::classTag, static_cast<int32_t>(camera->m_node));
}

bool qmScenegraph::pick(qmAPIContext* ctx, double x, double y, unsigned callback, unsigned user) {
  SceneGraph* graph = sgapi::Graph();
  if (!graph) return ctx->setError(kNoGraph);
  if (!sgapi::Finite(ctx, x, "x") || !sgapi::Finite(ctx, y, "y")) return false;
  // Allocated only after every check has passed, so a refused call leaves no request behind. From
  // graph->Pick on, qmScenegraph_onPick is responsible for freeing it.
  PickRequest* request = mem::pool_new<PickRequest>();
  request->info.context = ctx;
  request->info.function = reinterpret_cast<qmCallbackFn>(core::PointerRegistry::Resolve(callback));
  request->info.user = user;
  // Kept beside the resolved pointer because the registry entry is dropped by token, not by
  // function.
  request->token = callback;
  graph->Pick(Vector2<int>(Pixel(x), Pixel(y)), &qmScenegraph_onPick,
              static_cast<uint64_t>(reinterpret_cast<uintptr_t>(request)));
  return true;
}

bool qmScenegraph::getLastPicked(qmAPIContext* ctx) {
  SceneGraph* graph = sgapi::Graph();
  if (!graph) return ctx->setError(kNoGraph);
  // Hands out the stored id as it is; isValid on the result tells whether it is negative.
  return sgapi::HandOut(ctx, qmScenegraphNode::classTag, graph->m_last_picked);
}

bool qmScenegraph::getTextureFontWidth(qmAPIContext* ctx, const char* font, const char* text) {
  return FontSize(ctx, font, text, true);
}

bool qmScenegraph::getTextureFontHeight(qmAPIContext* ctx, const char* font, const char* text) {
  return FontSize(ctx, font, text, false);
}

bool qmScenegraph::setGlobalAmbient(qmAPIContext* ctx, double r, double g, double b) {
  return Light(ctx, &LightSource::m_ambient, r, g, b);
}

bool qmScenegraph::setGlobalDiffuse(qmAPIContext* ctx, double r, double g, double b) {
  return Light(ctx, &LightSource::m_diffuse, r, g, b);
}

bool qmScenegraph::setGlobalSpecular(qmAPIContext* ctx, double r, double g, double b) {
  return Light(ctx, &LightSource::m_specular, r, g, b);
}

// The pose of a sensor on an arm of a moving platform: platform frame, then
// the arm's, then the eye's. Every argument is read first; any that is not a
// vector leaves "Bad arguments" and the outputs untouched.
bool qmScenegraph::concatHPR(qmAPIContext* ctx, qmClass* imu_lla, qmClass* imu_hpr, qmClass* arm_xyz,
                             qmClass* arm_hpr, qmClass* eye_xyz, qmClass* eye_hpr, qmClass* out_lla,
                             qmClass* out_hpr) {
  // Takes a vector in metres and returns graph units. A bad argument gives zeros so that reading
  // can go on; the single test after all the reads then refuses the call.
  auto metres = [ctx](qmClass* argument) {
    const qmVector* v = base::AsVector(ctx, argument);
    return v ? Vector3<double>(v->x, v->y, v->z) / earth::kMetersPerUnit : Vector3<double>(0, 0, 0);
  };
  const Vector3<double> lla = base::ReadLLA(ctx, imu_lla);
  const Vector3<double> hpr = base::ReadHPR(ctx, imu_hpr);
  const Vector3<double> arm = metres(arm_xyz);
  const Vector3<double> arm_angles = base::ReadHPR(ctx, arm_hpr);
  const Vector3<double> eye = metres(eye_xyz);
  const Vector3<double> eye_angles = base::ReadHPR(ctx, eye_hpr);
  qmVector* lla_out = base::AsVector(ctx, out_lla);
  qmVector* hpr_out = base::AsVector(ctx, out_hpr);
  if (ctx->hasError() || !lla_out || !hpr_out) return false;
  // The order matters, as matrix products do not commute: the platform's global frame stands
  // leftmost, and each later frame is expressed in the one before it.
  const Matrix44<double> m =
      base::ComputeGlobalFrame(lla, hpr) *
      base::ComputeLocalFrame(arm.x, arm.y, arm.z, arm_angles.x, arm_angles.y, arm_angles.z) *
      base::ComputeLocalFrame(eye.x, eye.y, eye.z, eye_angles.x, eye_angles.y, eye_angles.z);
  Vector3<double> place, angles;
  base::ComputeFromGlobalFrame(m, place, angles);
  // The inputs were copied into locals before this point, so an output vector may be the same
  // object as an input.
  lla_out->x = place.x * earth::kDegreesPerRadian;
  lla_out->y = place.y * earth::kDegreesPerRadian;
  // Distances count from the earth's centre with 1.0 at altitude zero, so a place.z of 1.0 gives 0
  // metres and 2.0 gives kMetersPerUnit.
  lla_out->z = (place.z - 1.0) * earth::kMetersPerUnit;
  hpr_out->x = angles.x * earth::kDegreesPerRadian;
  hpr_out->y = angles.y * earth::kDegreesPerRadian;
  hpr_out->z = angles.z * earth::kDegreesPerRadian;
  return true;
}
