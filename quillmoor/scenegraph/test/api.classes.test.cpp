// The scene graph's scriptable classes driven as the shell drives them: by
// class and method name through the exported C interface.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/api/qmapi.h"
#include "quillmoor/localserver/test/api.caller.h"
#include "quillmoor/scenegraph/scenegraph.capi.h"
#include "quillmoor/scenegraph/scenegraph.h"
#include "quillmoor/scenegraph/test/api.methods.table.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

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
  qmHandle Create(const char* method, unsigned relative, qmHandle parent = 0) {
    EXPECT_TRUE(api.Call(parent ? parent : root, node_cls, method, "u", relative)) << method << ": " << api.Error();
    return Keep(api.Object());
  }
  int NodeId(qmHandle node) {
    EXPECT_TRUE(api.Call(node, node_cls, "getNodeID", "")) << api.Error();
    return static_cast<int>(api.Integer());
  }
  std::vector<double> Vec(qmHandle v) {
    return {qmGetf(api.ctx(), v, 1), qmGetf(api.ctx(), v, 2), qmGetf(api.ctx(), v, 3), qmGetf(api.ctx(), v, 4)};
  }

  apitest::Caller api;
  SceneGraph* graph = nullptr;
  unsigned scene_cls = 0, node_cls = 0, mesh_cls = 0, camera_cls = 0, vehicle_cls = 0;
  qmHandle scene = 0, root = 0;
};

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
  for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(api.ClassId(order[i]), first + i) << order[i];
  // They follow every class registered before the graph started.
  EXPECT_LT(api.ClassId("qmVector"), first);

  ExpectMethods(api, scene_cls, 1, sgapitest::kScenegraphMethods);
  EXPECT_EQ(api.MethodCount(scene_cls), 11u);
  struct Own {
    const char* cls;
    unsigned count;
  };
  const Own classes[] = {{"qmScenegraphNode", 38}, {"qmVehicle", 46}, {"qmObject3d", 50}, {"qmMesh", 50},
                         {"qmCamera", 51}};
  for (const Own& c : classes) {
    SCOPED_TRACE(c.cls);
    const unsigned cls = api.ClassId(c.cls);
    EXPECT_EQ(api.MethodCount(cls), c.count);
    ExpectMethods(api, cls, 1, sgapitest::kScenegraphNodeMethods);
  }
  ExpectMethods(api, api.ClassId("qmVehicle"), 39, sgapitest::kVehicleMethods);
  ExpectMethods(api, api.ClassId("qmObject3d"), 39, sgapitest::kObject3dMethods);
  ExpectMethods(api, api.ClassId("qmMesh"), 39, sgapitest::kMeshMethods);
  ExpectMethods(api, api.ClassId("qmCamera"), 39, sgapitest::kCameraMethods);
}

TEST_F(SceneClasses, HandlesNameNodesUntilRemovedThroughThem) {
  const qmHandle fresh = api.Make(node_cls);
  ASSERT_TRUE(api.Call(fresh, node_cls, "isValid", ""));
  EXPECT_EQ(api.Integer(), 0u);
  EXPECT_FALSE(api.Call(fresh, node_cls, "getNodeID", ""));
  EXPECT_EQ(api.Error(), "Invalid node!");
  EXPECT_EQ(NodeId(root), 0);

  const qmHandle child = Create("createNode", 0);
  const int id = NodeId(child);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(api.Call(child, node_cls, "getNode", ""));
  const qmHandle second = Keep(api.Object());
  EXPECT_EQ(NodeId(second), id);

  ASSERT_TRUE(api.Call(child, node_cls, "removeNode", ""));
  EXPECT_EQ(graph->GetSceneNode(uint32_t(id)), nullptr);
  ASSERT_TRUE(api.Call(child, node_cls, "isValid", ""));
  EXPECT_EQ(api.Integer(), 0u);
  EXPECT_FALSE(api.Call(child, node_cls, "getNodeID", ""));
  EXPECT_EQ(api.Error(), "Invalid node!");
  EXPECT_EQ(NodeId(second), id);
  // The other handle names an empty slot now: refused, nothing touched.
  EXPECT_FALSE(api.Call(second, node_cls, "enable", ""));
  EXPECT_FALSE(api.Call(second, node_cls, "getWorldPosition", ""));
  EXPECT_EQ(api.Error(), "getWorldPosition needs a valid, non-local SceneNode");
  EXPECT_TRUE(api.Call(second, node_cls, "translate", "fff", 1.0, 2.0, 3.0)) << "transforms of empty slots succeed";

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
  const base::Orientation before = node->m_orientation;
  struct Case {
    qmHandle object;
    unsigned cls;
    const char* method;
    const char* codes;
    double a, b, c, d;
    const char* message;
  };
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
  EXPECT_EQ(graph->DynamicMeshOf(uint32_t(NodeId(mesh)))->m_vertices.size(), 0u);
  ASSERT_TRUE(api.Call(camera, camera_cls, "getFieldOfView", ""));
  EXPECT_EQ(api.Float(), 53.0);
  // The near plane of a frustum is passed on untested.
  EXPECT_TRUE(api.Call(mesh, mesh_cls, "setAsFrustum", "ffff", 50.0, 1.0, kNaN, 1.0)) << api.Error();
}

}  // namespace
