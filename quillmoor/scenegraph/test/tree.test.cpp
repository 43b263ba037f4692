// The node table and the tree: ids, child lists, removal of subtrees,
// instance indexes kept equal to list positions, cameras, the screen-space
// rule, and tree edits that never break the tree.
#include <gtest/gtest.h>

#include "quillmoor/scenegraph/scenegraph.h"
#include "quillmoor/scenegraph/test/tree.fixture.h"

namespace {

using scenetest::Children;
using scenetest::Instance;
using Ids = std::vector<uint32_t>;

TEST(SceneTreeTest, ANewGraphHoldsOnlyTheRoot) {
  SceneGraph graph;
  ASSERT_EQ(graph.m_nodes.size(), 1u);
  ISceneNode* root = graph.GetSceneNode(0);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->IsScreenSpace());
  EXPECT_TRUE(root->IsRelative());
  // The root is found at id 0, so 0 is a real answer from GetSceneNodeID and only a negative one
  // means not found.
  EXPECT_EQ(graph.GetSceneNodeID(root), 0);
  EXPECT_EQ(graph.GetSceneNode(1), nullptr);
  EXPECT_EQ(graph.GetSceneNode(~0u), nullptr);
}

TEST(SceneTreeTest, IdsAreReusedAndChildListsKeepTheOrderAdded) {
  SceneGraph graph;
  EXPECT_EQ(graph.AddNode(0, false), 1u);
  EXPECT_EQ(graph.AddNode(0, false), 2u);
  EXPECT_EQ(graph.AddNode(0, false), 3u);
  EXPECT_EQ(Children(graph, 0), (Ids{1, 2, 3}));
  graph.RemoveNode(2);
  EXPECT_EQ(Children(graph, 0), (Ids{1, 3}));
  EXPECT_EQ(graph.AddNode(0, false), 2u);
  // The freed id 2 is handed out again, but its node joins at the end: order follows the time of
  // adding, not the id.
  EXPECT_EQ(Children(graph, 0), (Ids{1, 3, 2}));
}

// Node a holds b and d, and c hangs under b, so the removal has to reach both a second child and a
// second level.
TEST(SceneTreeTest, RemovingANodeFreesItsWholeSubtree) {
  SceneGraph graph;
  const uint32_t a = graph.AddNode(0, false);
  const uint32_t b = graph.AddNode(a, true);
  const uint32_t c = graph.AddDynamicMesh(b, true);
  const uint32_t d = graph.AddNode(a, true);
  const uint32_t keep = graph.AddNode(0, false);
  // Kept past the removal only to be looked up: GetSceneNodeID must answer -1 for it and not the
  // id it once had.
  ISceneNode* removed = graph.GetSceneNode(c);
  graph.RemoveNode(a);
  EXPECT_EQ(graph.GetSceneNodeID(removed), -1);
  for (uint32_t id : {a, b, c, d}) EXPECT_EQ(graph.GetSceneNode(id), nullptr) << id;
  // The mesh's entry in the instance list has to go along with its node, or it would name a freed
  // id.
  EXPECT_TRUE(graph.m_dynamic_meshes.empty());
  EXPECT_EQ(Children(graph, 0), (Ids{keep}));
  EXPECT_EQ(graph.AddNode(0, false), a);  // the first free id again
}

TEST(SceneTreeTest, RemoveLeavesTheRootFreeSlotsAndIdsPastTheTableAlone) {
  SceneGraph graph;
  graph.AddNode(0, false);
  const uint32_t gone = graph.AddNode(0, false);
  graph.AddNode(0, true);
  graph.RemoveNode(gone);
  // The table has four slots, 0 to 3. The ids tried are the root, a free slot, the first one past
  // the end, one far past it and the largest value there is.
  for (uint32_t id : {0u, gone, 4u, 1000u, ~0u}) {
    graph.RemoveNode(id);
    EXPECT_EQ(graph.m_nodes.size(), 4u) << id;
    EXPECT_EQ(Children(graph, 0), (Ids{1, 3})) << id;
    EXPECT_NE(graph.GetSceneNode(0), nullptr) << id;
  }
}

TEST(SceneTreeTest, InstanceIndexesFollowTheirListPositions) {
  SceneGraph graph;
  TriangleMesh mesh;
  const uint32_t ids[] = {graph.AddTriangleMesh(mesh, 0, false), graph.AddTriangleMesh(mesh, 0, false),
                          graph.AddTriangleMesh(mesh, 0, false)};
  // Taking the middle one of three moves the last from position 2 to 1. Its node's m_index must
  // follow, and the list entry must still name that node.
  graph.RemoveNode(ids[1]);
  ASSERT_EQ(graph.m_triangle_meshes.size(), 2u);
  EXPECT_EQ(Instance(graph, ids[0])->m_index, 0u);
  EXPECT_EQ(Instance(graph, ids[2])->m_index, 1u);
  EXPECT_EQ(graph.m_triangle_meshes[1].m_node, ids[2]);
}

TEST(SceneTreeTest, CameraIndexesFollowRemovals) {
  SceneGraph graph;
  const uint32_t first = graph.AddCamera(0, false);
  const uint32_t second = graph.AddCamera(0, false);
  EXPECT_EQ(graph.GetCurrentCamera(), nullptr);  // a new camera is not current
  // Index 1 is the second camera by list position, not by node id.
  ASSERT_TRUE(graph.UseCamera(1));
  graph.RemoveNode(first);
  // The first camera's removal shifts the second from 1 to 0, so the stored index must drop too;
  // left at 1 it would point past the list.
  ASSERT_EQ(graph.m_current_camera, 0);
  EXPECT_EQ(graph.GetCurrentCamera()->m_node, second);
  graph.RemoveNode(second);
  // When the current camera itself goes, no other takes its place and the index returns to -1.
  EXPECT_EQ(graph.m_current_camera, -1);
  EXPECT_EQ(graph.GetCurrentCamera(), nullptr);
}

TEST(SceneTreeTest, ScreenSpaceComesFromARelativeLinkToTheRoot) {
  SceneGraph graph;
  const uint32_t world = graph.AddNode(0, false);
  // Only a relative link straight to the root gives screen space here. A relative node under a
  // world node follows that node on the globe, and a world node is never screen space whatever its
  // parent.
  struct Case {
    uint32_t parent;
    bool relative, screen_space;
  } cases[] = {{0, true, true}, {world, true, false}, {0, false, false}, {world, false, false}};
  for (const Case& c : cases) {
    const uint32_t id = graph.AddNode(c.parent, c.relative);
    EXPECT_EQ(graph.GetSceneNode(id)->IsScreenSpace(), c.screen_space) << c.parent << " " << c.relative;
  }
  // Under a screen-space node a relative node is screen space too.
  const uint32_t overlay = graph.AddNode(0, true);
  EXPECT_TRUE(graph.GetSceneNode(graph.AddNode(overlay, true))->IsScreenSpace());
}

TEST(SceneTreeTest, AbandoningMakesAWorldNodeLastUnderTheRoot) {
  SceneGraph graph;
  const uint32_t model = graph.AddObject3DNode(0, nullptr, false);
  // Made relative so that the test can see the link turn into a world link when the node is
  // abandoned.
  const uint32_t part = graph.AddNode(model, true);
  const uint32_t other = graph.AddNode(0, false);
  ASSERT_TRUE(graph.AbandonParentNode(part));
  ISceneNode* node = graph.GetSceneNode(part);
  EXPECT_EQ(node->m_parent, 0u);
  EXPECT_FALSE(node->IsRelative());
  // The node goes behind those already under the root, although its id is lower than the last
  // one's.
  EXPECT_EQ(Children(graph, 0), (Ids{model, other, part}));
  EXPECT_TRUE(Children(graph, model).empty());
}

// Each refused edit leaves every link as it was.
TEST(SceneTreeTest, EditsThatWouldBreakTheTreeAreRefused) {
  SceneGraph graph;
  // These three form a chain, c under b under a, so that loops of different lengths can be tried.
  // The node made after them leaves a free slot.
  const uint32_t a = graph.AddNode(0, false);
  const uint32_t b = graph.AddNode(a, true);
  const uint32_t c = graph.AddNode(b, true);
  const uint32_t freed = graph.AddNode(0, false);
  graph.RemoveNode(freed);
  // Takes a picture of all links: for each slot its child list, then its parent. A free slot gives
  // an empty list.
  auto links = [&] {
    std::vector<Ids> out;
    for (uint32_t id = 0; id < graph.m_nodes.size(); ++id) {
      out.push_back(Children(graph, id));
      // The 1000 keeps the parent apart from child ids, which stay far below it here, so a moved
      // link cannot pass for an unchanged one.
      if (ISceneNode* n = graph.GetSceneNode(id)) out.back().push_back(1000 + n->m_parent);
    }
    return out;
  };
  const std::vector<Ids> before = links();
  struct Case {
    // In order: moving the root, a node under itself, three moves under a descendant, a free and
    // an out-of-range parent, then a free and an out-of-range child.
    uint32_t child, parent;
  } adoptions[] = {{0, a}, {a, a}, {a, b}, {a, c}, {b, c}, {a, freed}, {a, 99}, {freed, a}, {99, a}};
  for (const Case& e : adoptions) {
    EXPECT_FALSE(graph.AdoptChildNode(e.child, e.parent)) << e.child << " under " << e.parent;
    EXPECT_EQ(links(), before) << e.child << " under " << e.parent;
  }
  for (uint32_t id : {0u, freed, 99u}) {
    EXPECT_FALSE(graph.AbandonParentNode(id)) << id;
    EXPECT_FALSE(graph.RemoveChild(id)) << id;
  }
  TriangleMesh mesh;
  // The three bad parents are a freed slot, an id past the table and the largest id, which each
  // kind of Add must turn down.
  for (uint32_t parent : {freed, 99u, ~0u}) {
    EXPECT_EQ(graph.AddNode(parent, true), SceneGraph::kNoNode);
    EXPECT_EQ(graph.AddVehicleNode(parent, true), SceneGraph::kNoNode);
    EXPECT_EQ(graph.AddObject3DNode(parent, nullptr, true), SceneGraph::kNoNode);
    EXPECT_EQ(graph.AddTriangleMesh(mesh, parent, true), SceneGraph::kNoNode);
    EXPECT_EQ(graph.AddDynamicMesh(parent, true), SceneGraph::kNoNode);
    EXPECT_EQ(graph.AddCamera(parent, true), SceneGraph::kNoNode);
  }
  EXPECT_EQ(links(), before);
  // A refused Add must not leave an instance behind either, since it would have no node to belong
  // to.
  EXPECT_TRUE(graph.m_triangle_meshes.empty());
  EXPECT_TRUE(graph.m_cameras.empty());
  // A legal move still works: c up under a.
  EXPECT_TRUE(graph.AdoptChildNode(c, a));
  // c was b's child and now follows it as a sibling.
  EXPECT_EQ(Children(graph, a), (Ids{b, c}));
}

TEST(SceneTreeTest, CullModeReachesTheInstancesBelowANode) {
  SceneGraph graph;
  const uint32_t model = graph.AddNode(0, false);
  const uint32_t mid = graph.AddNode(model, true);
  const uint32_t mesh = graph.AddDynamicMesh(mid, true);
  const uint32_t other = graph.AddDynamicMesh(0, false);
  // The mesh lies two levels below the model, so the mode has to travel through mid, which holds
  // no instance. The mesh outside this subtree keeps its back-face setting.
  graph.SetNodeCullMode(model, ISceneGraph::kCullNone);
  EXPECT_EQ(Instance(graph, mesh)->m_cull_mode, ISceneGraph::kCullNone);
  EXPECT_EQ(Instance(graph, other)->m_cull_mode, ISceneGraph::kCullBack);
  graph.SetNodeCullMode(999, ISceneGraph::kCullFront);  // nothing there
}

}  // namespace
