// The frame without pixels: depth classes, the four culling tests, queue
// routing and drawing order, recorded by renderers that draw nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "quillmoor/scenegraph/test/frame.fixture.h"

namespace {

using scenetest::kMetre;
using scenetest::RecordedFrame;
using Ids = std::vector<uint32_t>;

// Runs whole frames with renderers that only log node ids, so culling, queue choice and drawing
// order can be checked without pixels. A test builds a RecordedFrame, places nodes relative to its
// camera, calls Frame and compares the log and the node flags. PreRender walks the tree, decides
// visibility and depth class, and fills the queues; the passes then empty them into the log in a
// fixed order. In this first case the holder is 0.5 m ahead while the near plane lies at about 443
// m, so it gets class 2, and its child takes over that class.
TEST(SceneFrameTest, ANodeInsideTheNearPlaneGetsTheNearClassAndPassesItOn) {
  RecordedFrame f;
  ASSERT_GT(f.graph.m_view_camera.m_near, 40 * kMetre);  // 990 m x cos(26.5) / 2
  const uint32_t holder = f.graph.AddNode(0, false);       // earth and near-plane tests only
  f.Place(holder, f.Ahead(0.5));
  const uint32_t child = f.Cube(holder, Vector3<double>(), 2 * kMetre, true);
  const uint32_t far_one = f.Cube(0, f.Ahead(2000), 50 * kMetre);
  f.Frame();
  EXPECT_EQ(f.graph.GetSceneNode(holder)->DepthClass(), 2);
  EXPECT_EQ(f.graph.GetSceneNode(child)->DepthClass(), 2);
  EXPECT_EQ(f.graph.GetSceneNode(far_one)->DepthClass(), 1);
  EXPECT_EQ(f.DrawnIds(), (Ids{far_one, child}));  // breadth first
}

TEST(SceneFrameTest, TheEarthHidesAWholeSubtree) {
  RecordedFrame f;
  // Ahead(0) is the camera's own position. Negated and moved out by a thousandth, it is the point
  // on the far side of the earth.
  const uint32_t behind = f.Cube(0, -f.Ahead(0) * 1.001, 10 * kMetre);
  const uint32_t child = f.Cube(behind, Vector3<double>(), 1 * kMetre, true);
  // Left over from an earlier frame: the child is not visited, so it stays.
  f.graph.GetSceneNode(child)->m_orientation.m_matrix(0, 3) = 42.0;
  f.Frame();
  EXPECT_FALSE(f.graph.GetSceneNode(behind)->m_flags & ISceneNode::kVisible);
  EXPECT_EQ(f.graph.GetSceneNode(child)->World()(0, 3), 42.0);
  EXPECT_TRUE(f.drawn.empty());
}

TEST(SceneFrameTest, TheSizeTestCullsBelowSixteenSquarePixels) {
  struct Case {
    double area;
    bool drawn;
  } cases[] = {{15.9, false}, {16.0 * (1 + 1e-9), true}, {400.0, true}};  // 16.0 up to rounding
  for (const Case& c : cases) {
    // A fresh graph for each case, so that a cube from an earlier case can't add to the log.
    RecordedFrame f;
    f.Frame();  // the screen size comes with the first frame
    const double D = 5000.0;
    const double s = std::sqrt(c.area / M_PI);  // radius in pixels
    // Turns a radius in pixels into earth units at distance D. For an area of 16 the radius is
    // sqrt(16 / pi), about 2.26 pixels, and half the screen height corresponds to D * tan(26.5
    // degrees).
    const double r = s * (D * kMetre) * std::tan(53.0 * M_PI / 360.0) / (f.graph.m_screen_height * 0.5);
    // The size test works on the bounding sphere. A cube's corner lies sqrt(3) half-sides from its
    // centre, so dividing by that gives the cube whose sphere has radius r.
    const uint32_t id = f.Cube(0, f.Ahead(D), r / std::sqrt(3.0));
    f.Frame();
    EXPECT_EQ(!f.drawn.empty(), c.drawn) << c.area;
    EXPECT_EQ(bool(f.graph.GetSceneNode(id)->m_flags & ISceneNode::kVisible), c.drawn) << c.area;
  }
}

TEST(SceneFrameTest, ANodeWithoutGeometryIsNeverCulledButItsChildrenAre) {
  RecordedFrame f;
  const uint32_t empty = f.graph.AddNode(0, false);
  f.Place(empty, -f.Ahead(0) * 1.5);  // behind the earth, but holding nothing
  // AddNode turns on only two of the tests. Setting the four low bits shows that the node stays
  // visible because it holds no geometry, and not because a test was off. The cubes below it are
  // world nodes and are judged at their own places.
  f.graph.GetSceneNode(empty)->m_tests = 0x0F;
  const uint32_t shown = f.Cube(empty, f.Ahead(3000), 50 * kMetre);
  const uint32_t hidden = f.Cube(empty, -f.Ahead(0) * 1.001, 5 * kMetre);
  f.Frame();
  EXPECT_TRUE(f.graph.GetSceneNode(empty)->m_flags & ISceneNode::kVisible);
  EXPECT_FALSE(f.graph.GetSceneNode(hidden)->m_flags & ISceneNode::kVisible);
  EXPECT_EQ(f.DrawnIds(), (Ids{shown}));
}

TEST(SceneFrameTest, InstancesGoToTheQueueTheirOpacityAsksFor) {
  RecordedFrame f;
  struct Case {
    float opacity;
    char queue;  // 'o' opaque, 't' translucent, '-' none
  } cases[] = {{1.0f, 'o'}, {0.5f, 't'}, {0.0f, '-'}};
  for (const Case& c : cases) {
    const uint32_t holder = f.graph.AddNode(0, false);
    f.Place(holder, f.Ahead(3000));
    TriangleMesh mesh;
    mesh.m_opacity = c.opacity;
    mesh.m_local.scale(50 * kMetre);
    f.graph.AddTriangleMesh(mesh, holder, true);
    const uint32_t dynamic = f.Cube(holder, Vector3<double>(), 50 * kMetre, true);
    f.graph.DynamicMeshOf(dynamic)->m_color.w = c.opacity;
    // Only PreRender is called, because the queues are inspected before a pass uses them. The
    // expected 2 is one triangle mesh plus one dynamic mesh.
    f.graph.PreRender(f.graph.m_view_camera, Vector2<double>(0, 0), nullptr, nullptr);
    EXPECT_EQ(f.graph.m_opaque.size(), c.queue == 'o' ? 2u : 0u) << c.opacity;
    EXPECT_EQ(f.graph.m_translucent.size(), c.queue == 't' ? 2u : 0u) << c.opacity;
    if (c.queue == 'o') {
      EXPECT_EQ(f.graph.m_opaque.front().node->m_object_kind, ISceneObject::kTriangleMesh);
    }
    // Both steps are needed before the next case: PostRender ends the frame, and removing the
    // holder takes its two meshes away, so the next counts start from nothing.
    f.graph.PostRender();
    f.graph.RemoveNode(holder);
  }
}

TEST(SceneFrameTest, TranslucentFarthestFirstScreenSpaceLargestZFirst) {
  RecordedFrame f;
  TriangleMesh glass;
  glass.m_opacity = 0.5f;
  glass.m_local.scale(50 * kMetre);
  ASSERT_NE(f.graph.m_triangle_meshes.size(), 3u);
  const uint32_t near_holder = f.graph.AddNode(0, false), far_holder = f.graph.AddNode(0, false);
  f.Place(near_holder, f.Ahead(1000));
  f.Place(far_holder, f.Ahead(3000));
  // The near one is added first on purpose. Drawing the far one first can then only come from
  // sorting by distance, not from the order of creation.
  const uint32_t near_glass = f.graph.AddTriangleMesh(glass, near_holder, true);
  const uint32_t far_glass = f.graph.AddTriangleMesh(glass, far_holder, true);
  TriangleMesh overlay;
  overlay.m_local.scale(10);
  // Indexed directly by z, so slot 0 is never filled or read.
  uint32_t at_z[3];
  for (int z : {1, 2}) {
    at_z[z] = f.graph.AddTriangleMesh(overlay, 0, true);
    // For a screen-space node the z offset takes the place of distance. The mesh at 2 is drawn
    // before the one at 1, so the smaller z ends up on top.
    static_cast<SceneNode*>(f.graph.GetSceneNode(at_z[z]))->m_local(2, 3) = z;
  }
  f.Frame();
  EXPECT_EQ(f.DrawnIds(), (Ids{far_glass, near_glass, at_z[2], at_z[1]}));
  EXPECT_EQ(f.drawn[2].renderer, 's');
  EXPECT_TRUE(f.graph.GetSceneNode(at_z[1])->IsScreenSpace());
}

TEST(SceneFrameTest, TheWireframeCoversOnlyWhatTheOpaqueAndTranslucentPassesDrew) {
  RecordedFrame f;
  TriangleMesh solid, glass, overlay;
  glass.m_opacity = 0.5f;
  for (TriangleMesh* m : {&solid, &glass}) m->m_local.scale(5 * kMetre);
  const uint32_t holder = f.graph.AddNode(0, false);
  f.Place(holder, f.Ahead(3000));
  const uint32_t a = f.graph.AddTriangleMesh(solid, holder, true);
  const uint32_t b = f.graph.AddTriangleMesh(glass, holder, true);
  f.graph.AddTriangleMesh(overlay, 0, true);              // screen space
  f.Cube(holder, Vector3<double>(), 5 * kMetre, true);  // dynamic
  const uint32_t hidden = f.graph.AddNode(0, false);
  f.Place(hidden, -f.Ahead(0) * 1.01);
  f.graph.AddTriangleMesh(solid, hidden, true);  // behind the earth
  f.Frame();
  Ids wired;
  // Has to be read before PostRender, which empties the list. The list holds the triangle meshes
  // of both passes in drawing order, so the opaque one comes before the translucent one; the
  // dynamic cube was drawn but is not listed.
  for (const SceneGraph::tInstanceInfo& e : f.graph.m_drawn) wired.push_back(f.graph.GetSceneNodeID(e.node));
  EXPECT_EQ(wired, (Ids{a, b}));
  f.graph.RenderWireframe();
  f.graph.PostRender();
  EXPECT_TRUE(f.graph.m_drawn.empty());
}

// A device whose profile has no renderers: the frame draws nothing of
// those kinds rather than using a renderer that is not there.
TEST(SceneFrameTest, WithoutRenderersNothingIsDrawn) {
  // Set up by hand, because RecordedFrame would install its own renderers and so hide the case
  // tested here.
  test::ViewportDevice device;
  device.m_profile = 4;
  global::gl = &device;
  SceneGraph graph;
  graph.SetCameraPose(Vector3<double>(0, 0, 1 + 1000 * kMetre), Vector3<double>(0, 0, 0));
  TriangleMesh mesh;
  mesh.m_local.scale(5 * kMetre);
  // The same mesh is added twice, relative to the root for the screen-space pass and as a world
  // node for the others, so that both routes meet the absent renderers.
  graph.AddTriangleMesh(mesh, 0, true);
  graph.AddTriangleMesh(mesh, 0, false);
  base::Camera planet;
  graph.PreRender(planet, Vector2<double>(0, 0), nullptr, nullptr);
  EXPECT_EQ(graph.m_renderer_object, nullptr);
  EXPECT_EQ(graph.m_renderer_mesh, nullptr);
  graph.RenderOpaque();
  graph.RenderTranslucent();
  graph.RenderOrthographic();
  graph.RenderWireframe();
  graph.PostRender();
  EXPECT_TRUE(graph.m_drawn.empty());
  // The device is a local variable, so the global pointer must be cleared before it goes out of
  // scope; later tests would otherwise find a dangling one.
  global::gl = nullptr;
}

}  // namespace
