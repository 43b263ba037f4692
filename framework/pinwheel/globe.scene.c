#include "framework/pinwheel/globe.scene.h"

#include <math.h>
#include <stdbool.h>
#include <stdio.h>

#include "framework/core/api/context.methods.h"
#include "framework/pinwheel/byname.h"

/* Metres in one earth radius, the scene graph's unit of length. */
static const double kMetresPerUnit = 6372795.0;

/* Both are retained (they were handed out autoreleased) until qmGlobeStop. */
static qmObject g_scene;
static qmObject g_camera;
static int g_last_picked = -2;

/* Class ids are looked up before a call: the look-up's own sends replace
 * the context's last result. */
static unsigned node_class(void) {
  static unsigned id;
  if (!id) id = qmClassId("qmScenegraphNode");
  return id;
}

static void keep(qmObject o) {
  const qmHandle ctx = qmByNameContext();
  if (o.handle) qmSend(ctx, ctx, QM_CONTEXT_RETAIN, "@", o.handle);
}

/* The "qmScenegraph" object, made the first time; handle 0 when it cannot be. */
static qmObject scene(void) {
  if (!g_scene.handle) {
    g_scene = qmMakeObject(qmClassId("qmScenegraph"));
    keep(g_scene);
  }
  return g_scene;
}

/* The root node's handle, or handle 0 when the graph is not reachable. */
static qmObject root_node(void) {
  qmObject none = {0, 0};
  const unsigned cls = node_class();
  if (!scene().handle || !qmCall(g_scene, "getRootNode", "")) return none;
  return qmObjectResult(cls);
}

int qmGlobePlaceCamera(double longitude, double latitude, double altitude, double heading, double pitch) {
  if (!g_camera.handle) {
    const unsigned cls = qmClassId("qmCamera");
    qmObject root = root_node();
    if (!root.handle || !qmCall(root, "createCamera", "u", 0u)) return 0;
    qmObject camera = qmObjectResult(cls);
    if (!camera.handle || !qmCall(camera, "use", "")) return 0;
    keep(camera);
    g_camera = camera;
  }
  return qmCall(g_camera, "setWorldPosition", "fff", longitude, latitude, altitude) &&
         qmCall(g_camera, "setWorldOrientation", "fff", heading, pitch, 0.0);
}

static int within(double v, double low, double high) { return isfinite(v) && v >= low && v <= high; }

int qmGlobeAddMarker(double longitude, double latitude, double ground, double size) {
  if (!within(longitude, -180, 180) || !within(latitude, -90, 90) || !within(ground, -12000, 9000) ||
      !within(size, 1, 1e7))
    return -1;
  const unsigned mesh_class = qmClassId("qmMesh");
  qmObject root = root_node();
  if (!root.handle || !qmCall(root, "createNode", "u", 0u)) return -1;
  qmObject place = qmObjectResult(node_class());
  if (!place.handle || !qmCall(place, "setWorldPosition", "fff", longitude, latitude, ground) ||
      !qmCall(place, "createMesh", "u", 1u))
    return -1;
  qmObject mesh = qmObjectResult(mesh_class);
  if (!mesh.handle || !qmCall(mesh, "setType", "*", "triangles") ||
      !qmCall(mesh, "setColor", "ffff", 1.0, 0.45, 0.0, 1.0))
    return -1;
  /* The node's frame has +y away from the earth's centre: the tip at the
   * origin, the top square `size` above it. */
  const double h = size / kMetresPerUnit, w = h * 0.5;
  const double tip[3] = {0, 0, 0};
  const double top[4][3] = {{-w, h, -w}, {w, h, -w}, {w, h, w}, {-w, h, w}};
  int ok = 1;
  for (int i = 0; i < 4 && ok; ++i) {
    /* Sides turning counter-clockwise seen from outside. */
    const double* corners[3] = {tip, top[i], top[(i + 1) % 4]};
    for (int c = 0; c < 3 && ok; ++c) ok = qmCall(mesh, "addVertex", "fff", corners[c][0], corners[c][1], corners[c][2]);
  }
  static const int lid[6] = {0, 2, 1, 0, 3, 2};
  for (int i = 0; i < 6 && ok; ++i) ok = qmCall(mesh, "addVertex", "fff", top[lid[i]][0], top[lid[i]][1], top[lid[i]][2]);
  if (!ok || !qmCall(mesh, "getNodeID", "")) return -1;
  return (int)qmReadInteger();
}

/* The pick's answer, after the frame with the API lock released: a node
 * object the scene graph lets go after the call. */
static bool on_pick(unsigned context, unsigned user, unsigned node) {
  (void)context;
  (void)user;
  const qmObject picked = {node, node_class()};
  /* Over the ground the node is no node: "isValid" says so. */
  g_last_picked = -1;
  if (qmCall(picked, "isValid", "") && qmReadInteger() && qmCall(picked, "getNodeID", ""))
    g_last_picked = (int)qmReadInteger();
  return true;
}

int qmGlobePick(int x, int y) {
  if (!scene().handle) return 0;
  g_last_picked = -2;
  /* Each pick takes a token of its own; the scene graph drops it with the
   * answer. */
  return qmCall(g_scene, "pick", "ffuu", (double)x, (double)y, qmPointerToken((const void*)on_pick), 0u);
}

int qmGlobeLastPicked(void) { return g_last_picked; }

int qmGlobePlaceModel(const char* name, const char* shown, double longitude, double latitude, double altitude,
                      double heading, const char* unit) {
  const unsigned cls = qmClassId("qmObject3d");
  qmObject root = root_node();
  if (!root.handle) return -1;
  if (!qmCall(root, "createObject3d", "*u", name, 0u)) {
    /* The method's only answer for a file that gives no model. */
    fprintf(stderr, "quillmoor: the model %s did not load: Failed to load Object3D!\n", shown);
    return -1;
  }
  qmObject model = qmObjectResult(cls);
  if (!model.handle) return -1;
  if (!qmCall(model, "setWorldPosition", "fff", longitude, latitude, altitude) ||
      !qmCall(model, "setWorldOrientation", "fff", heading, 0.0, 0.0)) {
    qmCall(model, "removeNode", "");
    return -1;
  }
  if (!qmCall(model, "scaleToWorld", "*", unit)) {
    fprintf(stderr, "quillmoor: the unit \"%s\" of the model %s is not known: Unknown unit type for scaleToWorld()!\n",
            unit, shown);
    /* A refused model leaves nothing in the scene. */
    qmCall(model, "removeNode", "");
    return -1;
  }
  if (!qmCall(model, "getNodeID", "")) return -1;
  return (int)qmReadInteger();
}

void qmGlobeSceneForget(void) {
  g_scene.handle = 0;
  g_camera.handle = 0;
  g_last_picked = -2;
}
