// The scene graph's scriptable classes driven as the shell drives them: by
// class and method name through the exported C interface.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/api/api.lock.h"
#include "framework/core/api/builtins.h"
#include "framework/core/api/context.h"
#include "framework/core/api/pointer.registry.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/api/qmclass.h"
#include "framework/core/api/registry.h"
#include "framework/core/shape/qm.shape.h"
#include "framework/core/system/memory.h"
#include "quillmoor/localserver/test/api.caller.h"
#include "quillmoor/scenegraph/api/scenegraph.api.h"
#include "quillmoor/scenegraph/scenegraph.capi.h"
#include "quillmoor/scenegraph/scenegraph.h"
#include "quillmoor/scenegraph/test/api.methods.table.h"

namespace {

// Checks the scene graph's six scriptable classes by sending methods by name to handles and
// reading back the result, the error text or the C++ graph itself. The fixture starts the engine,
// looks up class ids and fetches the root node, and from there tests grow their own nodes. Results
// travel through the context, so a result has to be read before the next call replaces it. A
// second way in, through the graph pointer and the object table, lets tests confirm what a method
// changed and build handles that scripts could not. The pick callback is a plain function, so it
// shares state with its test through globals.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The defaults double as markers: valid stays 99 if the callback did not run and becomes 98 if its
// nested isValid call failed, so neither can be mistaken for a real answer of 0 or 1.
struct PickReport {
  int calls = 0;
  unsigned user = 0;
  unsigned valid = 99;
} g_pick;
// Both globals must be filled in before the first pick, since the callback receives just its own
// three arguments and has no way to reach the fixture.
qmHandle g_pick_ctx = 0;
unsigned g_is_valid = 0;

// A script function; the program is position independent, so it lies above
// 4 GiB and only a token carries it through a 32-bit argument.
bool OnPick(unsigned, unsigned user, unsigned node) {
  ++g_pick.calls;
  g_pick.user = user;
  // Calling back into the API from inside a pick checks that the context accepts nested sends and
  // that the node handle is usable while the callback runs.
  qmSend(g_pick_ctx, node, g_is_valid, "");
  // The error is looked at first because the result attribute says nothing useful about a send
  // that failed.
  g_pick.valid = qmGetError(g_pick_ctx) ? 98 : qmGeti(g_pick_ctx, g_pick_ctx, QM_ATTR_RESULT);
  return true;
}

// Every test gets its class ids, scene handle and root handle from SetUp. The graph pointer comes
// from the global that the scene graph's start-up fills, so both init calls must come before it is
// read, and the class ids can be looked up only after the classes are registered.
class SceneClasses : public ::testing::Test {
 protected:
  void SetUp() override {
    qmInit();
    qmInitScenegraph();
    graph = g_pSceneGraph;
    ASSERT_NE(graph, nullptr);
    scene_cls = api.ClassId("qmScenegraph");
    node_cls = api.ClassId("qmScenegraphNode");
    mesh_cls = api.ClassId("qmMesh");
    camera_cls = api.ClassId("qmCamera");
    vehicle_cls = api.ClassId("qmVehicle");
    scene = api.Make(scene_cls);
    ASSERT_TRUE(api.Call(scene, scene_cls, "getRootNode", "")) << api.Error();
    root = Keep(api.Object());
  }

  // Result objects are autoreleased into the context's pool, which no test
  // flushes: they live as long as the test.
  qmHandle Keep(qmHandle h) { return h; }
  // A parent of 0 stands for the root, which works because 0 is no object's handle here. The
  // relative flag goes to the create method unchanged: 0 gives a node with its own place on the
  // earth, 1 a node placed relative to its parent. A failed call is reported but does not stop the
  // test, so the handle returned may then be useless.
  qmHandle Create(const char* method, unsigned relative, qmHandle parent = 0) {
    EXPECT_TRUE(api.Call(parent ? parent : root, node_cls, method, "u", relative)) << method << ": " << api.Error();
    return Keep(api.Object());
  }
  // Overwrites the context's last result. Callers that still need an object result must store its
  // handle before asking for an id.
  int NodeId(qmHandle node) {
    EXPECT_TRUE(api.Call(node, node_cls, "getNodeID", "")) << api.Error();
    return static_cast<int>(api.Integer());
  }
  // Vector attributes are numbered from 1, so attribute 1 lands in element 0 and attribute 4, the
  // w part, in element 3.
  std::vector<double> Vec(qmHandle v) {
    return {qmGetf(api.ctx(), v, 1), qmGetf(api.ctx(), v, 2), qmGetf(api.ctx(), v, 3), qmGetf(api.ctx(), v, 4)};
  }

  apitest::Caller api;
  SceneGraph* graph = nullptr;
  unsigned scene_cls = 0, node_cls = 0, mesh_cls = 0, camera_cls = 0, vehicle_cls = 0;
  qmHandle scene = 0, root = 0;
};

// Walks a table whose row order is the method id order: row i must carry id first + i. The table's
// length is taken from the array type, so adding a row extends the check by itself. Name to id is
// tested as well as id to name, which catches two methods that share a name.
template <size_t N>
void ExpectMethods(apitest::Caller& api, unsigned cls, unsigned first, const sgapitest::MethodRow (&rows)[N]) {
  for (size_t i = 0; i < N; ++i) {
    const unsigned id = first + static_cast<unsigned>(i);
    EXPECT_EQ(api.MethodName(cls, id), rows[i].name) << "method " << id;
    EXPECT_EQ(api.Signature(cls, id), rows[i].signature) << rows[i].name;
    EXPECT_EQ(api.Help(cls, id), rows[i].help) << rows[i].name;
    EXPECT_EQ(api.MethodId(cls, rows[i].name), id) << rows[i].name;
  }
}

TEST_F(SceneClasses, RegistersSixClassesInOrderWithTheirTables) {
  const char* const order[] = {"qmScenegraph", "qmScenegraphNode", "qmVehicle", "qmObject3d", "qmMesh", "qmCamera"};
  const unsigned first = api.ClassId(order[0]);
  ASSERT_NE(first, 0u);
  // Class ids must be consecutive in this order, so inserting or reordering a class shifts the ids
  // after it and fails here.
  for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(api.ClassId(order[i]), first + i) << order[i];
  // They follow every class registered before the graph started.
  EXPECT_LT(api.ClassId("qmVector"), first);

  ExpectMethods(api, scene_cls, 1, sgapitest::kScenegraphMethods);
  EXPECT_EQ(api.MethodCount(scene_cls), 11u);
  struct Own {
    const char* cls;
    unsigned count;
  };
  // The counts include the 38 methods taken over from the node class. A vehicle's 46 therefore
  // means 8 of its own, a model or mesh adds 12 and a camera 13. Adding a node method raises all
  // five counts and moves the first own id, 39, used below.
  const Own classes[] = {{"qmScenegraphNode", 38}, {"qmVehicle", 46}, {"qmObject3d", 50}, {"qmMesh", 50},
                         {"qmCamera", 51}};
  for (const Own& c : classes) {
    SCOPED_TRACE(c.cls);
    const unsigned cls = api.ClassId(c.cls);
    EXPECT_EQ(api.MethodCount(cls), c.count);
    // Inherited methods must keep ids 1 to 38 in every derived class, so that a method id looked
    // up on the node class also works on a camera or mesh handle.
    ExpectMethods(api, cls, 1, sgapitest::kScenegraphNodeMethods);
  }
  ExpectMethods(api, api.ClassId("qmVehicle"), 39, sgapitest::kVehicleMethods);
  ExpectMethods(api, api.ClassId("qmObject3d"), 39, sgapitest::kObject3dMethods);
  ExpectMethods(api, api.ClassId("qmMesh"), 39, sgapitest::kMeshMethods);
  ExpectMethods(api, api.ClassId("qmCamera"), 39, sgapitest::kCameraMethods);
}

TEST_F(SceneClasses, HandlesNameNodesUntilRemovedThroughThem) {
  // A handle made from the class alone is bound to no node, so isValid succeeds with 0 while
  // methods that need a node fail.
  const qmHandle fresh = api.Make(node_cls);
  ASSERT_TRUE(api.Call(fresh, node_cls, "isValid", ""));
  EXPECT_EQ(api.Integer(), 0u);
  EXPECT_FALSE(api.Call(fresh, node_cls, "getNodeID", ""));
  EXPECT_EQ(api.Error(), "Invalid node!");
  EXPECT_EQ(NodeId(root), 0);

  const qmHandle child = Create("createNode", 0);
  const int id = NodeId(child);
  ASSERT_GT(id, 0);
  // getNode yields another handle object with the same node id, which gives the test two
  // independent names for one node.
  ASSERT_TRUE(api.Call(child, node_cls, "getNode", ""));
  const qmHandle second = Keep(api.Object());
  EXPECT_EQ(NodeId(second), id);

  ASSERT_TRUE(api.Call(child, node_cls, "removeNode", ""));
  EXPECT_EQ(graph->GetSceneNode(uint32_t(id)), nullptr);
  ASSERT_TRUE(api.Call(child, node_cls, "isValid", ""));
  EXPECT_EQ(api.Integer(), 0u);
  EXPECT_FALSE(api.Call(child, node_cls, "getNodeID", ""));
  EXPECT_EQ(api.Error(), "Invalid node!");
  // Removal clears the id in the handle it was called on and in no other. The second handle still
  // reports the old number although its slot is empty, so an id alone does not prove that a node
  // exists.
  EXPECT_EQ(NodeId(second), id);
  // The other handle names an empty slot now: refused, nothing touched.
  EXPECT_FALSE(api.Call(second, node_cls, "enable", ""));
  EXPECT_FALSE(api.Call(second, node_cls, "getWorldPosition", ""));
  EXPECT_EQ(api.Error(), "getWorldPosition needs a valid, non-local SceneNode");
  EXPECT_TRUE(api.Call(second, node_cls, "translate", "fff", 1.0, 2.0, 3.0)) << "transforms of empty slots succeed";

  // Node 0 survives its own removal, yet the handle used for it is ended like any other.
  ASSERT_TRUE(api.Call(root, node_cls, "removeNode", ""));
  EXPECT_NE(graph->GetSceneNode(0), nullptr);
  EXPECT_FALSE(api.Call(root, node_cls, "getNodeID", ""));

  // Before any pick completes, the last picked node is no node.
  ASSERT_TRUE(api.Call(scene, scene_cls, "getLastPicked", ""));
  const qmHandle picked = api.Object();
  ASSERT_TRUE(api.Call(picked, node_cls, "isValid", ""));
  EXPECT_EQ(api.Integer(), 0u);
}

TEST_F(SceneClasses, RefusesNumbersThatAreNotFiniteAndChangesNothing) {
  const qmHandle world = Create("createNode", 0);
  const qmHandle mesh = Create("createMesh", 0);
  const qmHandle camera = Create("createCamera", 0);
  const qmHandle vehicle = Create("createVehicle", 0);
  ASSERT_TRUE(api.Call(world, node_cls, "setWorldPosition", "fff", 10.0, 20.0, 30.0));
  ISceneNode* node = graph->GetSceneNode(uint32_t(NodeId(world)));
  // A copy, not a reference, so the comparison after the refused calls is against the values from
  // before them.
  const base::Orientation before = node->m_orientation;
  // The codes string tells how many of the four numbers a method takes; the remaining ones are
  // zero fillers.
  struct Case {
    qmHandle object;
    unsigned cls;
    const char* method;
    const char* codes;
    double a, b, c, d;
    const char* message;
  };
  // Infinity and NaN give the same message, which names the offending parameter. With two bad
  // values the earlier parameter is the one named: the second row passes NaN and infinity and must
  // report longitude, not latitude.
  const Case cases[] = {
      {world, node_cls, "setWorldPosition", "fff", 1, kInf, 1, 0, "NAN value passed for latitude!\n"},
      {world, node_cls, "setWorldPosition", "fff", kNaN, kInf, 1, 0, "NAN value passed for longitude!\n"},
      {world, node_cls, "setWorldPosition", "fff", 1, 1, -kInf, 0, "NAN value passed for altitude!\n"},
      {world, node_cls, "setWorldOrientation", "fff", 1, 1, kNaN, 0, "NAN value passed for roll!\n"},
      {world, node_cls, "translate", "fff", 1, kNaN, 1, 0, "NAN value passed for y!\n"},
      {world, node_cls, "translateLocalCurve", "fff", 1, 1, kNaN, 0, "NAN value passed for z!\n"},
      {world, node_cls, "rotateHPR", "fff", kNaN, 0, 0, 0, "NAN value passed for heading!\n"},
      {world, node_cls, "scale", "fff", 1, 1, kInf, 0, "NAN value passed for z!\n"},
      {world, node_cls, "nodeLookAt", "fff", 1, kNaN, 1, 0, "NAN value passed for lat!\n"},
      {mesh, node_cls, "scaleNearPlane", "f", kNaN, 0, 0, 0, "NAN value passed for fScale!\n"},
      {mesh, mesh_cls, "addVertex", "fff", kNaN, 0, 0, 0, "NAN value passed for x!\n"},
      {mesh, mesh_cls, "addVertexPolar", "fff", 0, 0, kInf, 0, "NAN value passed for alt!\n"},
      {mesh, mesh_cls, "setAsFrustum", "ffff", 50, 1, 1, kInf, "NAN value passed for far_plane!\n"},
      {mesh, mesh_cls, "setAsFrustum", "ffff", 50, kNaN, 1, 1, "NAN value passed for aspectRatio!\n"},
      {camera, camera_cls, "setFieldOfView", "f", kNaN, 0, 0, 0, "NAN value passed for fov!\n"},
      {camera, camera_cls, "setOffset", "ff", 0, kInf, 0, 0, "NAN value passed for y!\n"},
      {vehicle, vehicle_cls, "setLongitudeState", "ff", kNaN, 1, 0, 0, "NAN value passed for fLon!\n"},
      {vehicle, vehicle_cls, "setRollState", "ff", 1, kNaN, 0, 0, "NAN value passed for fTime!\n"},
      {vehicle, vehicle_cls, "predictState", "f", kInf, 0, 0, 0, "NAN value passed for fTime!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_FALSE(api.Call(c.object, c.cls, c.method, c.codes, c.a, c.b, c.c, c.d));
    EXPECT_EQ(api.Error(), c.message);
  }
  EXPECT_EQ(node->m_orientation.m_lla, before.m_lla);
  EXPECT_EQ(node->m_orientation.m_hpr, before.m_hpr);
  // A refused addVertex or addVertexPolar must not leave a partly filled vertex behind.
  EXPECT_EQ(graph->DynamicMeshOf(uint32_t(NodeId(mesh)))->m_vertices.size(), 0u);
  ASSERT_TRUE(api.Call(camera, camera_cls, "getFieldOfView", ""));
  // 53 is the angle a new camera starts with, so reading it back shows that the refused
  // setFieldOfView stored nothing.
  EXPECT_EQ(api.Float(), 53.0);
  // The near plane of a frustum is passed on untested.
  EXPECT_TRUE(api.Call(mesh, mesh_cls, "setAsFrustum", "ffff", 50.0, 1.0, kNaN, 1.0)) << api.Error();
}

TEST_F(SceneClasses, NodeMethodsFollowTheirEdgeRules) {
  const qmHandle mesh = Create("createMesh", 0);
  InstanceNode* instance = static_cast<InstanceNode*>(graph->GetSceneNode(uint32_t(NodeId(mesh))));
  struct Cull {
    const char* mode;
    ISceneGraph::CULL_MODE expected;
  };
  // Mode words are matched with case: "none" and "front" are recognised, while "Front" and "NONE"
  // fall back to back-face culling without an error.
  for (const Cull& c : {Cull{"none", ISceneGraph::kCullNone}, Cull{"front", ISceneGraph::kCullFront},
                        Cull{"Front", ISceneGraph::kCullBack}, Cull{"NONE", ISceneGraph::kCullBack}}) {
    ASSERT_TRUE(api.Call(mesh, node_cls, "setCullMode", "*", c.mode));
    EXPECT_EQ(instance->m_cull_mode, c.expected) << c.mode;
  }
  ASSERT_TRUE(api.Call(mesh, node_cls, "setNodeTests", "uuuu", 2u, 1u, 1u, 1u));
  // Four arguments produce three flags here. The 2 is the odd one out and does not count as on,
  // unlike in setManualAspect, where 2 reads back as 1.
  EXPECT_EQ(instance->m_tests, ISceneNode::kSizeTest | ISceneNode::kEarthTest | ISceneNode::kNearPlaneTest);
  // A scale of zero is accepted but stored as 1, so the near plane cannot be scaled away to
  // nothing; 0.99 is kept as given.
  ASSERT_TRUE(api.Call(mesh, node_cls, "scaleNearPlane", "f", 0.0));
  EXPECT_EQ(instance->m_near_scale, 1.0);
  ASSERT_TRUE(api.Call(mesh, node_cls, "scaleNearPlane", "f", 0.99));
  EXPECT_EQ(instance->m_near_scale, 0.99);
  EXPECT_FALSE(api.Call(root, node_cls, "scaleNearPlane", "f", 0.5));
  EXPECT_EQ(api.Error(), "ScenegraphNode is not an instance");

  // Units by name, any case; unknown names refused before any change.
  const qmHandle world = Create("createNode", 0);
  ISceneNode* node = graph->GetSceneNode(uint32_t(NodeId(world)));
  ASSERT_TRUE(api.Call(world, node_cls, "scaleToWorld", "*", "FEET")) << api.Error();
  // One foot in earth radii: 0.3048 m / 6372795 m is about 4.78e-8, which is why the tolerance has
  // to be as small as 1e-20.
  EXPECT_NEAR(node->m_orientation.m_matrix.get_scale().x, 0.3048 / 6372795.0, 1e-20);
  EXPECT_FALSE(api.Call(world, node_cls, "scaleToWorld", "*", "furlong"));
  EXPECT_EQ(api.Error(), "Unknown unit type for scaleToWorld()!");
  EXPECT_NEAR(node->m_orientation.m_matrix.get_scale().x, 0.3048 / 6372795.0, 1e-20);

  // A relative node has no pose of its own on the earth, but tells its
  // pose relative to its parent.
  const qmHandle local = Create("createNode", 1, world);
  EXPECT_FALSE(api.Call(local, node_cls, "setWorldPosition", "fff", 1.0, 2.0, 3.0));
  EXPECT_EQ(api.Error(), "setWorldPosition needs a valid, non-local SceneNode");
  EXPECT_FALSE(api.Call(local, node_cls, "getWorldPosition", ""));
  EXPECT_EQ(api.Error(), "getWorldPosition needs a valid, non-local SceneNode");
  EXPECT_TRUE(api.Call(local, node_cls, "getWorldInfo", "")) << api.Error();

  // Degrees and metres outside, radians and earth radii inside.
  ASSERT_TRUE(api.Call(world, node_cls, "setWorldPosition", "fff", 10.0, -20.0, 1000.0));
  ASSERT_TRUE(api.Call(world, node_cls, "setWorldOrientation", "fff", 90.0, 5.0, 0.0));
  // Positions are passed as longitude, latitude, altitude, so y holds the latitude: -20 degrees is
  // about -0.349 radians.
  EXPECT_NEAR(node->m_orientation.m_lla.y, -20.0 * 0.017453292519943295, 1e-15);
  // The stored height is measured from the earth's centre in earth radii, so 1000 m above the
  // surface becomes about 1.000157 and the surface itself is 1.
  EXPECT_NEAR(node->m_orientation.m_lla.z, 1.0 + 1000.0 / 6372795.0, 1e-15);
  ASSERT_TRUE(api.Call(world, node_cls, "getWorldPosition", ""));
  std::vector<double> lla = Vec(api.Object());
  EXPECT_NEAR(lla[0], 10.0, 1e-9);
  EXPECT_NEAR(lla[1], -20.0, 1e-9);
  EXPECT_NEAR(lla[2], 1000.0, 1e-6);
  EXPECT_EQ(lla[3], 0.0);
  ASSERT_TRUE(api.Call(world, node_cls, "getWorldOrientation", ""));
  EXPECT_NEAR(Vec(api.Object())[0], 90.0, 1e-9);

  // Box sizes are lengths, whatever the sign of the scale.
  instance->m_box = AABB<double>(Vector3<double>(-1, -1, -1), Vector3<double>(1, 1, 1));
  ASSERT_TRUE(api.Call(mesh, node_cls, "scale", "fff", -2.0, 1.0, 1.0));
  ASSERT_TRUE(api.Call(mesh, node_cls, "getBoundingBoxSize", "")) << api.Error();
  std::vector<double> size = Vec(api.Object());
  EXPECT_NEAR(size[0], 4.0 * 6372795.0, 1e-3);
  EXPECT_NEAR(size[1], 2.0 * 6372795.0, 1e-3);

  // Adoption takes node handles only.
  EXPECT_FALSE(api.Call(world, node_cls, "adoptChildNode", "@", api.Number(1)));
  EXPECT_EQ(api.Error(), "Parameter is not a qmScenegraphNode!");
  EXPECT_TRUE(api.Call(world, node_cls, "adoptChildNode", "@", mesh)) << api.Error();
  EXPECT_EQ(graph->GetSceneNode(uint32_t(NodeId(mesh)))->m_parent, uint32_t(NodeId(world)));
  EXPECT_FALSE(api.Call(root, node_cls, "createObject3d", "*u", "no-such-model", 0u));
  EXPECT_EQ(api.Error(), "Failed to load Object3D!");
}

TEST_F(SceneClasses, CamerasMeshesAndVehiclesFollowTheirEdgeRules) {
  const qmHandle first = Create("createCamera", 0);
  const qmHandle second = Create("createCamera", 0);
  // Asks by handle whether a camera is the current one. Using a camera must switch the previous
  // one off, so both are asked after each change.
  auto active = [&](qmHandle camera) {
    EXPECT_TRUE(api.Call(camera, camera_cls, "isActive", "")) << api.Error();
    return api.Integer();
  };
  ASSERT_TRUE(api.Call(first, camera_cls, "use", ""));
  EXPECT_EQ(active(first), 1u);
  EXPECT_EQ(active(second), 0u);
  ASSERT_TRUE(api.Call(second, camera_cls, "use", ""));
  EXPECT_EQ(active(first), 0u);
  EXPECT_EQ(active(second), 1u);
  ASSERT_TRUE(api.Call(scene, scene_cls, "getCurrentCamera", ""));
  const qmHandle current = api.Object();
  const int current_id = NodeId(current);
  EXPECT_EQ(current_id, NodeId(second));
  ASSERT_TRUE(api.Call(first, camera_cls, "setManualAspect", "u", 2u));
  ASSERT_TRUE(api.Call(first, camera_cls, "getManualAspect", ""));
  // The setting behaves as a switch: the 2 passed in is read back as 1.
  EXPECT_EQ(api.Integer(), 1u);
  ASSERT_TRUE(api.Call(first, camera_cls, "setFieldOfView", "f", 30.0));
  ASSERT_TRUE(api.Call(first, camera_cls, "getFieldOfView", ""));
  EXPECT_EQ(api.Float(), 30.0);

  // A camera or mesh handle on a node of another kind touches nothing.
  const qmHandle mesh = Create("createMesh", 0);
  const qmHandle plain = Create("createNode", 0);
  // Made from the class and not by createCamera, so it is bound to no node and "Invalid node!" is
  // the expected refusal.
  qmHandle wrong = api.Make(camera_cls);
  ASSERT_TRUE(api.Call(mesh, node_cls, "getNode", ""));
  const int mesh_id = NodeId(api.Object());
  EXPECT_FALSE(api.Call(wrong, camera_cls, "use", ""));
  EXPECT_EQ(api.Error(), "Invalid node!");

  DynamicMesh& dm = *graph->DynamicMeshOf(uint32_t(mesh_id));
  struct Type {
    const char* word;
    unsigned type;
  };
  // Matching is by exact lower-case word, with the plural accepted for triangle and line. Words
  // that are not known, such as "Triangles" or "quad", set type 0 and the call still succeeds, so
  // a script gets no error for a misspelt type.
  for (const Type& t : {Type{"triangle", 4}, Type{"triangles", 4}, Type{"line", 1}, Type{"lines", 1},
                        Type{"linestrip", 2}, Type{"lineloop", 3}, Type{"trianglefan", 6}, Type{"trianglestrip", 5},
                        Type{"polygon", 7}, Type{"Triangles", 0}, Type{"quad", 0}, Type{"point", 0}}) {
    ASSERT_TRUE(api.Call(mesh, mesh_cls, "setType", "*", t.word));
    EXPECT_EQ(dm.m_type, t.type) << t.word;
  }
  // One earth radius in metres must be stored as exactly 1 in the graph's unit, with w set to 1 to
  // mark a point.
  ASSERT_TRUE(api.Call(mesh, mesh_cls, "addVertexMeters", "fff", 6372795.0, 0.0, 0.0));
  ASSERT_EQ(dm.m_vertices.size(), 1u);
  EXPECT_EQ(dm.m_vertices[0], Vector4<double>(1, 0, 0, 1));
  ASSERT_TRUE(api.Call(mesh, mesh_cls, "clear", ""));
  EXPECT_TRUE(dm.m_vertices.empty());
  EXPECT_FALSE(api.Call(mesh, mesh_cls, "convertFromShape", "@uf", api.Make(api.ClassId("qmVector")), 0u, 0.0));
  EXPECT_EQ(api.Error(), "Parameter is not a qmShape!");
  ASSERT_TRUE(api.Call(mesh, mesh_cls, "isWaiting", ""));
  EXPECT_EQ(api.Integer(), 0u);

  // Vehicles: other kinds and removed nodes are no vehicles.
  const qmHandle vehicle = Create("createVehicle", 0);
  // Going from 179 to -179 degrees is 2 degrees across the date line, or 358 the other way round.
  // Halfway in time, a short crossing lies near 180 with either sign, hence the absolute value;
  // plain averaging would give 0.
  ASSERT_TRUE(api.Call(vehicle, vehicle_cls, "setLongitudeState", "ff", 179.0, 1.0));
  ASSERT_TRUE(api.Call(vehicle, vehicle_cls, "setLongitudeState", "ff", -179.0, 2.0));
  ASSERT_TRUE(api.Call(vehicle, vehicle_cls, "predictState", "f", 1.5));
  ASSERT_TRUE(api.Call(vehicle, node_cls, "getWorldPosition", ""));
  EXPECT_GT(std::fabs(Vec(api.Object())[0]), 170.0) << "the date line is crossed the short way";
  const qmHandle not_vehicle = api.Make(vehicle_cls);
  (void)not_vehicle;
  ASSERT_TRUE(api.Call(plain, node_cls, "getNodeID", ""));
  ASSERT_TRUE(api.Call(vehicle, node_cls, "getNode", ""));
  const qmHandle same = api.Object();
  ASSERT_TRUE(api.Call(same, node_cls, "removeNode", ""));
  // The node was removed through the other handle, so this one still carries its id. The empty
  // slot is reported as not being a vehicle, not as an invalid node.
  EXPECT_FALSE(api.Call(vehicle, vehicle_cls, "resetStates", ""));
  EXPECT_EQ(api.Error(), "Object is not a vehicle.");
  EXPECT_FALSE(api.Call(vehicle, vehicle_cls, "setRollState", "ff", 1.0, 3.0));
  EXPECT_EQ(api.Error(), "Object is not a vehicle.");
}

// Handles whose id names no node: past the table, or a slot emptied through
// another handle. Every method of every node class answers without reaching
// outside the graph's tables (run under the address sanitizer), and fails
// with a message or succeeds without changing the graph.
// qmShape has no class id, so no script makes one: a C++ caller of the object
// model does and hands its handle over. A mesh is built from one record of
// it and appended to it as a new record, the same object coming back; any
// other argument is refused and leaves the mesh as it was.
TEST_F(SceneClasses, MeshesConvertFromAndToAShapeObject) {
  const qmHandle mesh = Create("createMesh", 0);
  ASSERT_TRUE(api.Call(mesh, node_cls, "getNode", ""));
  const uint32_t mesh_id = uint32_t(NodeId(api.Object()));
  DynamicMesh& dm = *graph->DynamicMeshOf(mesh_id);

  core::Shape lines(core::kShapeLines);  // two records: 2 points, then 3
  // Ranges are half open and nested: groups index rings, and rings index points. Record 1 is group
  // {1, 2}, so ring 1, so points 2 to 4, which are the three points the mesh is expected to get.
  lines.points = {{0, 0}, {1, 1}, {10, 20}, {11, 21.5}, {12, -23}};
  lines.rings = {{0, 2, false}, {2, 5, false}};
  lines.groups = {{0, 1}, {1, 2}};
  core::qmShape* shape = mem::pool_new<core::qmShape>(lines);
  qmHandle shape_handle = 0;
  {
    AutoApiLock lock;
    // Held under the API lock because the object is touched directly here. The extra reference
    // keeps calls that retain and release the shape from bringing its count to zero while the test
    // still reads it.
    shape->retain();  // the test's own reference: the maker destroys it
    shape_handle = shape->getHandle();
  }
  ASSERT_NE(shape_handle, 0u);

  ASSERT_TRUE(api.Call(mesh, mesh_cls, "convertFromShape", "@uf", shape_handle, 1u, 250.0)) << api.Error();
  EXPECT_EQ(dm.m_type, 2u);  // a line strip
  ASSERT_EQ(dm.m_vertices.size(), 3u);
  // Mesh vertices are stored relative to the mesh's node, so they must go through its world matrix
  // before their distance from the earth's centre means anything. An elevation of 250 m gives a
  // length of about 1.0000392.
  const Vector4<double> first = graph->DynamicMeshNode(mesh_id)->World() * dm.m_vertices[0];
  EXPECT_NEAR(first.xyz().length(), 1.0 + 250.0 / 6372795.0, 1e-9);
  ASSERT_TRUE(api.Call(mesh, mesh_cls, "isWaiting", ""));
  EXPECT_EQ(api.Integer(), 0u);

  ASSERT_TRUE(api.Call(mesh, mesh_cls, "convertToShape", "@", shape_handle)) << api.Error();
  EXPECT_EQ(api.ResultType(), 4);
  EXPECT_EQ(api.Object(), shape_handle);
  // The two original records plus the appended one make 3 groups, and 5 + 3 points make 8. The new
  // record's points therefore start at index 5 and must match points 2 to 4 of the source.
  ASSERT_EQ(shape->shape.groups.size(), 3u);
  ASSERT_EQ(shape->shape.points.size(), 8u);
  for (unsigned k = 0; k < 3; ++k) {
    EXPECT_NEAR(shape->shape.points[5 + k].x, lines.points[2 + k].x, 1e-9) << k;
    EXPECT_NEAR(shape->shape.points[5 + k].y, lines.points[2 + k].y, 1e-9) << k;
  }

  const qmHandle vector = api.Make(api.ClassId("qmVector"));
  // Holds both call forms. The signature decides below which one is used, and elevation is ignored
  // for convertToShape.
  struct Refused {
    const char* what;
    const char* method;
    const char* signature;
    qmHandle argument;
    double elevation;
    const char* error;
  } refused[] = {
      {"a qmVector", "convertFromShape", "@uf", vector, 0.0, "Parameter is not a qmShape!"},
      {"no object", "convertFromShape", "@uf", 0, 0.0, "Parameter is not a qmShape!"},
      {"an elevation that is no number", "convertFromShape", "@uf", shape_handle, kNaN,
       "NAN value passed for elevation!\n"},
      {"a qmVector", "convertToShape", "@", vector, 0.0, "Parameter is not a qmShape!"},
      {"no object", "convertToShape", "@", 0, 0.0, "Parameter is not a qmShape!"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(std::string(r.method) + " with " + r.what);
    const bool ok = std::string(r.signature) == "@"
                        ? api.Call(mesh, mesh_cls, r.method, r.signature, r.argument)
                        : api.Call(mesh, mesh_cls, r.method, r.signature, r.argument, 0u, r.elevation);
    EXPECT_FALSE(ok);
    EXPECT_EQ(api.Error(), r.error);
    // The counts from the successful conversions must still hold after each refusal, so arguments
    // have to be checked before the old vertices are cleared or a record is added.
    EXPECT_EQ(dm.m_vertices.size(), 3u);
    EXPECT_EQ(shape->shape.groups.size(), 3u);
  }

  const unsigned ctx_cls = qmGetObjectClass(api.ctx(), api.ctx());
  // convertToShape returned the shape as a result, which left it in the context's autorelease
  // pool. The pool has to let go before the shape is deleted, or it would later release freed
  // memory.
  ASSERT_TRUE(api.Call(api.ctx(), ctx_cls, "flushAutoreleasePool", "")) << api.Error();
  {
    AutoApiLock lock;
    shape->release();  // frees its handle; an object without a class id is left to its maker
  }
  // Matches the pool_new above and must come last, after the pool's reference and the test's own
  // are gone.
  mem::pool_delete(shape);
}

// Runs through class, bad id and method. The node is removed through a second handle, so its id
// stays known while its slot is empty.
TEST_F(SceneClasses, EveryMethodOnAHandleThatNamesNoNodeTouchesNothing) {
  const qmHandle gone = Create("createNode", 0);
  const int gone_id = NodeId(gone);
  ASSERT_TRUE(api.Call(gone, node_cls, "getNode", ""));
  const qmHandle other = api.Object();
  ASSERT_TRUE(api.Call(other, node_cls, "removeNode", ""));
  qmAPIContext* ctx = static_cast<qmAPIContext*>(APIManager::objectForHandle(api.ctx()));
  for (const char* name : {"qmScenegraphNode", "qmVehicle", "qmObject3d", "qmMesh", "qmCamera"}) {
    const unsigned cls = api.ClassId(name);
    // One id for an emptied slot, one far past the node table and the largest 32-bit signed value,
    // where adding to the id or scaling it in a bounds check could overflow.
    for (int32_t id : {gone_id, 1 << 20, 0x7FFFFFFF}) {
      for (unsigned m = 1; m <= api.MethodCount(cls); ++m) {
        const std::string method = api.MethodName(cls, m);
        if (method == "removeNode") continue;  // it ends the handle, which the next method would see
        const std::string signature = api.Signature(cls, m);
        // Takes the argument codes between the colon and the semicolon. For "a:fff;b" the colon is
        // at 1 and the semicolon at 5, so 5 - 1 - 1 = 3 characters are taken, "fff".
        const std::string codes = signature.substr(signature.find(':') + 1, signature.find(';') - signature.find(':') - 1);
        // Zeroed arguments give numbers of 0 and no objects. String arguments are replaced with
        // real text so that a method reading them does not follow a null pointer.
        qmArg args[kMaxArgs] = {};
        for (size_t i = 0; i < codes.size(); ++i)
          if (codes[i] == '*') args[i].s = "x";
        const size_t nodes = graph->m_nodes.size(), meshes = graph->m_dynamic_meshes.size();
        const uint64_t changes = graph->GetChangeCount();
        // A new handle object for every call, so that whatever one method does to its handle
        // cannot affect the next. The bad id is then written straight into it, which no script
        // call would allow.
        qmScenegraphNode* handle = static_cast<qmScenegraphNode*>(qmAPIinstantiateClass(cls));
        handle->m_id = id;
        {
          AutoApiLock lock;
          // An error left by the previous method would otherwise be taken for this one's.
          ctx->clearError();
          handle->send(ctx, m, codes.c_str(), args);
        }
        SCOPED_TRACE(std::string(name) + "::" + method + " on id " + std::to_string(id));
        // Success and failure are both acceptable; a failure just has to carry a message. The real
        // checks are the unchanged table sizes and change count.
        if (ctx->hasError()) {
          EXPECT_FALSE(ctx->errorMessage().empty());
        }
        EXPECT_EQ(graph->m_nodes.size(), nodes);
        EXPECT_EQ(graph->m_dynamic_meshes.size(), meshes);
        EXPECT_EQ(graph->GetChangeCount(), changes);
        // Nothing else holds this object, so taking one reference and dropping it disposes of it
        // before the next round.
        handle->retain();
        handle->release();
      }
    }
  }
}

// A model's setters reach every material mesh under its node, depth first.
TEST_F(SceneClasses, ModelSettersReachEveryMaterialMesh) {
  const uint32_t model = graph->AddObject3DNode(0, nullptr, false);
  // The tree puts mesh a directly under the model and mesh b one level deeper in a group, so a
  // setter that looked at direct children alone would miss b.
  const uint32_t group = graph->AddNode(model, true);
  const uint32_t a = graph->AddTriangleMesh(TriangleMesh(), model, true);
  const uint32_t b = graph->AddTriangleMesh(TriangleMesh(), group, true);
  const uint32_t empty = graph->AddObject3DNode(0, nullptr, false);
  const unsigned cls = api.ClassId("qmObject3d");
  // Binds a new model handle to any node id, which also allows a model method to be called on a
  // single mesh's instance node.
  auto handle = [&](uint32_t id) {
    const qmHandle h = api.Make(cls);
    static_cast<qmScenegraphNode*>(APIManager::objectForHandle(h))->m_id = static_cast<int32_t>(id);
    return h;
  };
  // Looks the mesh up anew through the instance's index each time, so no reference is held across
  // calls. Tests of opacity compare exactly, which works because 0.25 and 0.5 have exact float
  // values.
  auto mesh = [&](uint32_t id) -> TriangleMesh& {
    return graph->m_triangle_meshes[static_cast<InstanceNode*>(graph->GetSceneNode(id))->m_index];
  };
  ASSERT_TRUE(api.Call(handle(model), cls, "setOpacity", "f", 0.25)) << api.Error();
  EXPECT_EQ(mesh(a).m_opacity, 0.25f);
  EXPECT_EQ(mesh(b).m_opacity, 0.25f);
  // One mesh alone through its own instance node.
  ASSERT_TRUE(api.Call(handle(b), cls, "setOpacity", "f", 0.5));
  EXPECT_EQ(mesh(a).m_opacity, 0.25f);
  EXPECT_EQ(mesh(b).m_opacity, 0.5f);
  const uint64_t changes = graph->GetChangeCount();
  EXPECT_TRUE(api.Call(handle(empty), cls, "setOpacity", "f", 0.1)) << "a model without meshes";
  EXPECT_EQ(graph->GetChangeCount(), changes);

  struct Wrap {
    const char* mode;
    unsigned wrap;
  };
  // Wrapping is switched off by any text that begins with "clamp" in either case, so "CLAMP" and
  // "clamped" give 0. "clam" is too short and, like other words, gives 1.
  for (const Wrap& w : {Wrap{"mirror", 1}, Wrap{"CLAMP", 0}, Wrap{"repeat", 1}, Wrap{"clamped", 0}, Wrap{"clam", 1}}) {
    ASSERT_TRUE(api.Call(handle(model), cls, "setTextureWrapMode", "*", w.mode));
    EXPECT_EQ(mesh(a).m_wrap, w.wrap) << w.mode;
    EXPECT_EQ(mesh(b).m_wrap, w.wrap) << w.mode;
  }
  EXPECT_FALSE(api.Call(handle(model), cls, "setTextureAsFont", "**@@", "font", "text", api.Number(1), 0u));
  EXPECT_EQ(api.Error(), "Parameter is not a qmVector!");
}

TEST_F(SceneClasses, VehicleStatesFeedPredictorsInTimeOrder) {
  const qmHandle vehicle = Create("createVehicle", 0);
  const qmHandle fresh = Create("createVehicle", 0);
  // Prediction writes the pose into the node and returns no position itself, so it has to be read
  // back with a second call.
  auto predicted = [&](qmHandle v, double t) {
    EXPECT_TRUE(api.Call(v, vehicle_cls, "predictState", "f", t)) << api.Error();
    EXPECT_TRUE(api.Call(v, node_cls, "getWorldPosition", "")) << api.Error();
    return Vec(api.Object());
  };
  // Latitude climbs 10 degrees per unit of time, reaching 30 at time 3. A straight continuation to
  // 3.5 would be 35; the test asks for more than 25, leaving room for smoothing.
  for (double t : {1.0, 2.0, 3.0}) {
    ASSERT_TRUE(api.Call(vehicle, vehicle_cls, "setLatitudeState", "ff", 10.0 * t, t));
    ASSERT_TRUE(api.Call(vehicle, vehicle_cls, "setAltitudeState", "ff", 100.0 * t, t));
  }
  const std::vector<double> before = predicted(vehicle, 3.5);
  EXPECT_GT(before[1], 25.0);
  // States not newer than the last one change nothing.
  ASSERT_TRUE(api.Call(vehicle, vehicle_cls, "setLatitudeState", "ff", -60.0, 3.0));
  ASSERT_TRUE(api.Call(vehicle, vehicle_cls, "setLatitudeState", "ff", -60.0, 2.5));
  EXPECT_EQ(predicted(vehicle, 3.5), before);
  // After a reset the vehicle predicts as a new one.
  ASSERT_TRUE(api.Call(vehicle, vehicle_cls, "resetStates", ""));
  // The fresh vehicle was given no states at all, so equality means that the reset left no trace
  // in any of the predictors.
  EXPECT_EQ(predicted(vehicle, 7.0), predicted(fresh, 7.0));
}

TEST_F(SceneClasses, ConcatHprComposesPlatformArmAndEye) {
  const unsigned vec = api.ClassId("qmVector");
  auto vector = [&](double x, double y, double z, double w) {
    const qmHandle v = api.Make(vec);
    // The C interface has no setter for vectors; scripts get theirs filled.
    qmVector* object = static_cast<qmVector*>(APIManager::objectForHandle(v));
    object->x = x, object->y = y, object->z = z, object->w = w;
    return v;
  };
  const qmHandle lla = vector(30, 40, 1000, 0), hpr = vector(45, 10, -5, 0), zero = vector(0, 0, 0, 0);
  // Outputs start at 7 so that an untouched value can be told from a computed zero.
  const qmHandle out_lla = vector(7, 7, 7, 7), out_hpr = vector(7, 7, 7, 7);
  // One number object among eight vectors must fail the whole call before either output is
  // written.
  EXPECT_FALSE(api.Call(scene, scene_cls, "concatHPR", "@@@@@@@@", lla, hpr, zero, zero, zero, api.Number(1),
                        out_lla, out_hpr));
  EXPECT_EQ(api.Error(), "Bad arguments");
  EXPECT_EQ(Vec(out_lla), (std::vector<double>{7, 7, 7, 7}));
  EXPECT_EQ(Vec(out_hpr), (std::vector<double>{7, 7, 7, 7}));

  // No arm and no eye offset: the sensor has the platform's pose.
  ASSERT_TRUE(api.Call(scene, scene_cls, "concatHPR", "@@@@@@@@", lla, hpr, zero, zero, zero, zero, out_lla, out_hpr))
      << api.Error();
  const std::vector<double> place = Vec(out_lla), angles = Vec(out_hpr);
  EXPECT_NEAR(place[0], 30, 1e-9);
  EXPECT_NEAR(place[1], 40, 1e-9);
  EXPECT_NEAR(place[2], 1000, 1e-6);
  EXPECT_NEAR(angles[0], 45, 1e-9);
  EXPECT_NEAR(angles[1], 10, 1e-9);
  EXPECT_NEAR(angles[2], -5, 1e-9);
  EXPECT_EQ(place[3], 7.0) << "w stays";
  // An arm 100 m forward along the platform's heading moves the sensor.
  const qmHandle arm = vector(0, 0, 100, 0);
  ASSERT_TRUE(api.Call(scene, scene_cls, "concatHPR", "@@@@@@@@", lla, hpr, arm, zero, zero, zero, out_lla, out_hpr));
  const std::vector<double> moved = Vec(out_lla);
  EXPECT_GT(std::hypot(moved[0] - 30, moved[1] - 40), 1e-4);
}

TEST_F(SceneClasses, PickAnswersOnceAndKeepsNothing) {
  g_pick_ctx = api.ctx();
  g_is_valid = api.MethodId(node_cls, "isValid");
  const unsigned user = 0xC0FFEEu;
  // Handles in use are the table's size less its free entries; the table's size alone would not
  // show a leak that reuse hides.
  const unsigned handles = APIManager::handleTableSize() - APIManager::freeHandleCount();
  const unsigned tokens = core::PointerRegistry::Count();
  for (int i = 0; i < 1000; ++i) {
    // A token is good for one answer, so each round needs a new one for the same function.
    const unsigned token = qmPointerToken(reinterpret_cast<const void*>(&OnPick));
    // Guards the test's own premise: if the function lay below 4 GiB, a pointer cut to 32 bits
    // would still work and the token would prove nothing.
    ASSERT_GT(reinterpret_cast<uintptr_t>(&OnPick), uintptr_t(0xFFFFFFFFu));
    g_pick = PickReport();
    ASSERT_TRUE(api.Call(scene, scene_cls, "pick", "ffuu", 5.0, 5.0, token, user)) << api.Error();
    // Without a drawable no pixel names a node: answered at once, as no node.
    ASSERT_EQ(g_pick.calls, 1);
    EXPECT_EQ(g_pick.user, user);
    // Zero here also rules out 99 and 98, so the callback ran, its nested call succeeded and the
    // node handle reported itself invalid.
    EXPECT_EQ(g_pick.valid, 0u);
    EXPECT_EQ(core::PointerRegistry::Resolve(token), nullptr) << "the token ends with its answer";
  }
  EXPECT_EQ(core::PointerRegistry::Count(), tokens);
  // A leak of one handle per pick would show as 1000 after the loop. The allowance of 2 covers the
  // few objects that the context may keep between calls.
  EXPECT_LE(APIManager::handleTableSize() - APIManager::freeHandleCount(), handles + 2);
  // Token 0 names no callback, yet the message is about x, so the coordinates are what the call
  // complains of first.
  EXPECT_FALSE(api.Call(scene, scene_cls, "pick", "ffuu", kNaN, 5.0, 0u, 0u));
  EXPECT_EQ(api.Error(), "NAN value passed for x!\n");
}

}  // namespace
