// Scene objects and their editing: a new dynamic mesh, frustum outlines,
// globe vertices placed wherever the node sits, shape conversion on real
// data, and texture-coordinate transforms kept per instance.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/shape/shape.h"
#include "framework/core/test/test.peer.h"
#include "framework/generic/math/polar.h"
#include "quillmoor/scenegraph/scenegraph.h"
#include "quillmoor/scenegraph/test/tree.fixture.h"

namespace {

using scenetest::Instance;

const char kCities[] = "/usr/lib/python3/dist-packages/geopandas/datasets/naturalearth_cities/naturalearth_cities.shp";

// A dynamic mesh under a world node placed on the globe.
struct Placed {
  SceneGraph graph;
  uint32_t world = 0, id = 0;
  InstanceNode* node = nullptr;
  DynamicMesh* mesh = nullptr;
  explicit Placed(bool relative_mesh = true) {
    world = graph.AddNode(0, false);
    // The world node is placed before the mesh is added beneath it, so the tests start with a
    // parent that is already turned and moved away from the origin.
    base::Orientation& o = graph.GetSceneNode(world)->m_orientation;
    o.m_lla = Vector3<double>(0.3, 0.8, 1.01);
    o.m_hpr = Vector3<double>(1.0, -0.2, 0.1);
    o.SetEarth();
    id = graph.AddDynamicMesh(world, relative_mesh);
    node = Instance(graph, id);
    mesh = graph.DynamicMeshOf(id);
  }
};

TEST(SceneObjectsTest, ANewDynamicMeshIsWhitePointsEmptyAndNotWaiting) {
  SceneGraph graph;
  const uint32_t id = graph.AddDynamicMesh(0, false);
  DynamicMesh* mesh = graph.DynamicMeshOf(id);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->m_color, Vector4<float>(1, 1, 1, 1));
  EXPECT_EQ(mesh->m_type, 0u);
  EXPECT_EQ(mesh->m_point_size, 1.0);
  EXPECT_EQ(mesh->m_line_width, 1.0);
  EXPECT_TRUE(mesh->m_vertices.empty());
  EXPECT_FALSE(graph.IsDynamicMeshWaiting(id));
  // The query must also answer false for ids that name no dynamic mesh: 0 is the parent the mesh
  // was added to, and 999 was not handed out here.
  EXPECT_FALSE(graph.IsDynamicMeshWaiting(0));
  EXPECT_FALSE(graph.IsDynamicMeshWaiting(999));
  EXPECT_EQ(Instance(graph, id)->m_tests, 0x0F);
}

// The types are GL primitive modes. A frustum has 8 corners as points, 12 edges of 2 vertices as
// lines (24), and 6 faces of 2 triangles as triangles (36). Strips (5) and line loops (2) get no
// outline, so their vertex list stays empty.
TEST(SceneObjectsTest, FrustumVertexCountsByPrimitiveType) {
  struct Case {
    unsigned type, vertices;
  } cases[] = {{0, 8}, {1, 24}, {4, 36}, {5, 0}, {2, 0}};
  for (const Case& c : cases) {
    // A new graph for each case keeps vertices of the previous type out of the count.
    Placed p;
    p.mesh->m_type = c.type;
    p.graph.SetDynamicMeshAsFrustum(p.node, *p.mesh, {60.0, 1.5, 0.1, 10.0});
    EXPECT_EQ(p.mesh->m_vertices.size(), c.vertices) << "type " << c.type;
  }
  // The eye's view volume turned half round: it spans +z from the near to
  // the far plane.
  Placed p;
  p.graph.SetDynamicMeshAsFrustum(p.node, *p.mesh, {60.0, 1.5, 0.1, 10.0});
  EXPECT_NEAR(p.node->m_box.min.z, 0.1, 1e-9);
  EXPECT_NEAR(p.node->m_box.max.z, 10.0, 1e-9);
}

// With no far plane some corners lie at infinity (w = 0): the box must stay
// finite, or culling breaks.
TEST(SceneObjectsTest, AnOpenFrustumKeepsAFiniteBox) {
  Placed p;
  // A far value of 1.0, nearer than the near value of 2.0, is how the open frustum is asked for
  // here.
  p.graph.SetDynamicMeshAsFrustum(p.node, *p.mesh, {60.0, 1.5, 2.0, 1.0});
  ASSERT_EQ(p.mesh->m_vertices.size(), 8u);
  int at_infinity = 0;
  // Each comparison adds 0 or 1. Of the 8 corners the 4 near ones keep a usable w; the 4 far ones
  // are pure directions, and dividing those by w would give infinities or NaN.
  for (const Vector4<double>& v : p.mesh->m_vertices) at_infinity += std::fabs(v.w) < 1e-12;
  EXPECT_EQ(at_infinity, 4);
  for (double v : {p.node->m_box.min.x, p.node->m_box.min.y, p.node->m_box.min.z, p.node->m_box.max.x,
                   p.node->m_box.max.y, p.node->m_box.max.z})
    EXPECT_TRUE(std::isfinite(v)) << v;
  // The parent is checked too, because a box that is not finite would spoil any ancestor's box
  // that takes it in.
  const AABB<double> parent = p.graph.GetSceneNode(p.world)->m_box;
  EXPECT_TRUE(std::isfinite(parent.min.x) && std::isfinite(parent.max.z));
}

TEST(SceneObjectsTest, AFrustumOnAScreenSpaceChainIsLeftAlone) {
  SceneGraph graph;
  // Both nodes are relative and the chain ends at the root with no world node in between, which
  // makes it screen space. A frustum has no place on the globe there, so the call must add
  // nothing.
  const uint32_t overlay = graph.AddNode(0, true);
  const uint32_t id = graph.AddDynamicMesh(overlay, true);
  DynamicMesh* mesh = graph.DynamicMeshOf(id);
  graph.SetDynamicMeshAsFrustum(Instance(graph, id), *mesh, {60.0, 1.5, 0.1, 10.0});
  EXPECT_TRUE(mesh->m_vertices.empty());
}

TEST(SceneObjectsTest, GlobeVerticesComeBackToTheSamePlace) {
  const Vector3<double> lla(-1.2, 0.45, 1.003);
  // Covers a mesh added as not relative, and one two relative steps below the world node.
  for (bool relative : {false, true}) {
    Placed p(relative);
    if (relative) {
      // An intermediate relative node, turned and moved.
      const uint32_t mid = p.graph.AddNode(p.world, true);
      auto* m = static_cast<SceneNode*>(p.graph.GetSceneNode(mid));
      m->m_local = Matrix44<double>::create_translate(Vector3<double>(0.01, 0.02, 0)) *
                   Matrix44<double>::create_from_euler(0.7, 0.1, 0);
      // Replaces the mesh that Placed made directly under the world node, so that the vertex has
      // to pass through the intermediate transform as well.
      p.id = p.graph.AddDynamicMesh(mid, true);
      p.node = Instance(p.graph, p.id);
      p.mesh = p.graph.DynamicMeshOf(p.id);
      m->CalcWorldTransform();
    }
    // The parent's transform was brought up to date above, and the leaf's follows here, before the
    // append. In the other order the leaf would be computed from a stale parent.
    p.node->CalcWorldTransform();
    p.graph.AppendDynamicMeshPolar(p.node, *p.mesh, lla);
    ASSERT_EQ(p.mesh->m_vertices.size(), 1u);
    // The stored vertex is in the node's own space. World() carries it back to globe space, where
    // the polar form must match the input whatever transforms lie between.
    const Vector4<double> q = p.node->World() * p.mesh->m_vertices[0];
    const Vector3<double> back = carthesian_to_polar<double>()(q.xyz());
    EXPECT_NEAR(back.x, lla.x, 1e-12) << relative;
    EXPECT_NEAR(back.y, lla.y, 1e-12) << relative;
    EXPECT_NEAR(back.z, lla.z, 1e-12) << relative;
  }
  SceneGraph graph;
  // This relative mesh sits directly under the root, so no world node gives it a place on the
  // globe and the append must leave it empty.
  const uint32_t overlay = graph.AddDynamicMesh(0, true);
  graph.AppendDynamicMeshPolar(Instance(graph, overlay), *graph.DynamicMeshOf(overlay), lla);
  EXPECT_TRUE(graph.DynamicMeshOf(overlay)->m_vertices.empty());
}

TEST(SceneObjectsTest, CapitalCitiesSurviveTheWayThroughAMesh) {
  // The data set comes from an installed package, so its absence ends the test here rather than in
  // a confusing load failure.
  ASSERT_TRUE(test::RequirePeerFile(kCities, "python3-geopandas"));
  core::Shape cities;
  ASSERT_TRUE(cities.Load(kCities, false));
  ASSERT_EQ(cities.kind, core::kShapePoints);
  SceneGraph graph;
  const uint32_t world = graph.AddNode(0, false);
  int converted = 0;
  for (uint32_t g = 0; g < cities.groups.size(); ++g) {
    const uint32_t id = graph.AddDynamicMesh(world, true);
    // Only x and y are compared on the way back; the 250 passed here is not checked.
    graph.ConvertDynamicMeshFromShape(id, cities, g, 250.0f);
    ASSERT_EQ(graph.DynamicMeshOf(id)->m_type, 0u);
    core::Shape back;
    graph.ConvertDynamicMeshToShape(id, back);
    ASSERT_EQ(back.kind, core::kShapePoints);
    ASSERT_EQ(back.groups.size(), 1u);
    const core::Shape::Group& group = cities.groups[g];
    // Groups index rings and rings index points, both as half-open ranges. The group's points
    // therefore run from its first ring's `first` to its last ring's `end`; a group with first 4
    // and end 5 covers ring 4 alone. An empty group would make `end - 1` name a ring outside it.
    const unsigned first = cities.rings[group.first].first, end = cities.rings[group.end - 1].end;
    ASSERT_EQ(back.points.size(), end - first);
    for (unsigned i = first; i < end; ++i) {
      EXPECT_NEAR(back.points[i - first].x, cities.points[i].x, 1e-9) << "group " << g;
      EXPECT_NEAR(back.points[i - first].y, cities.points[i].y, 1e-9) << "group " << g;
      ++converted;
    }
    graph.RemoveNode(id);
  }
  // The total keeps the loop from passing without comparing anything. It is tied to the installed
  // data set, so a data set with another number of points changes it.
  EXPECT_EQ(converted, 243);
  // A group index equal to the group count changes nothing.
  const uint32_t id = graph.AddDynamicMesh(world, true);
  graph.ConvertDynamicMeshFromShape(id, cities, static_cast<uint32_t>(cities.groups.size()), 0.0f);
  EXPECT_TRUE(graph.DynamicMeshOf(id)->m_vertices.empty());
  EXPECT_EQ(graph.DynamicMeshOf(id)->m_type, 0u);
}

TEST(SceneObjectsTest, TextureMovesBelongToOneInstance) {
  SceneGraph graph;
  TriangleMesh mesh;
  // The same mesh is added twice, giving two instances. Only `a` is moved, so any change seen on
  // `b` would mean that the transform is shared.
  const uint32_t a = graph.AddTriangleMesh(mesh, 0, false);
  const uint32_t b = graph.AddTriangleMesh(mesh, 0, false);
  graph.RotateTriangleMeshUVs(Instance(graph, a), *graph.TriangleMeshOf(a), Vector3<double>(0.5, 0, 0));
  graph.TranslateTriangleMeshUVs(Instance(graph, a), *graph.TriangleMeshOf(a), Vector2<double>(0.25, 0));
  EXPECT_NE(Instance(graph, a)->m_texcoord_matrix, Matrix44<double>());
  EXPECT_EQ(Instance(graph, b)->m_texcoord_matrix, Matrix44<double>());
  // One reset must undo both the rotation and the translation, back to the default matrix that the
  // untouched instance still has.
  graph.ResetTriangleMeshUVs(Instance(graph, a), *graph.TriangleMeshOf(a), 0);
  EXPECT_EQ(Instance(graph, a)->m_texcoord_matrix, Matrix44<double>());
}

}  // namespace
