// Ten thousand random tree operations on a graph, each followed by a check
// against a plain model of parent links: the tree stays whole whatever
// callers ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>

#include "quillmoor/scenegraph/scenegraph.h"
#include "quillmoor/scenegraph/test/tree.fixture.h"

namespace {

using Ids = std::vector<uint32_t>;

// What the tree should be: parent links, child lists and the object lists.
struct Model {
  struct Node {
    uint32_t parent = 0;
    Ids children;
    int kind = 0;  // 0 no object, else ISceneObject::TYPE
  };
  // The root is there from the start and names itself as parent, which is why upward walks stop at
  // id 0 and not at a missing parent.
  std::map<uint32_t, Node> nodes{{0, Node()}};
  // This only grows: removing a node frees its slot but does not shorten the table.
  size_t table_size = 1;
  Ids lists[4];  // node ids by list position, per object kind
  // Held as node ids, not list positions, so removing another camera needs no adjustment here.
  // CameraNode turns the graph's index into the same form.
  std::optional<uint32_t> current, visibility;

  bool Has(uint32_t id) const { return nodes.count(id) != 0; }
  // A node counts as inside itself. Ids must be live, since at() throws on a missing one.
  bool Inside(uint32_t id, uint32_t ancestor) const {
    for (;; id = nodes.at(id).parent) {
      if (id == ancestor) return true;
      if (id == 0) return false;
    }
  }
  // Takes the lowest free id: with 0, 1 and 3 live it returns 2 and table_size stays 4. The parent
  // must exist, or nodes[parent] would quietly create it.
  uint32_t Add(uint32_t parent, int kind) {
    uint32_t id = 0;
    while (Has(id)) ++id;
    table_size = std::max<size_t>(table_size, id + 1);
    nodes[id] = Node{parent, {}, kind};
    nodes[parent].children.push_back(id);
    if (kind) lists[kind].push_back(id);
    return id;
  }
  void Unlink(uint32_t id) {
    Ids& siblings = nodes[nodes[id].parent].children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), id));
  }
  // Children go first, and front() is read afresh each time because every call unlinks its node
  // from this list. The root must not be passed, as it is in no child list.
  void Remove(uint32_t id) {
    while (!nodes[id].children.empty()) Remove(nodes[id].children.front());
    if (int kind = nodes[id].kind) {
      Ids& list = lists[kind];
      // Erasing closes the gap, so later objects move down one position, and the graph's instance
      // indexes are expected to do the same.
      list.erase(std::find(list.begin(), list.end(), id));
      if (current == id) current.reset();
      if (visibility == id) visibility.reset();
    }
    // Unlinking reads the node's parent, so it has to come before the erase.
    Unlink(id);
    nodes.erase(id);
  }
  // The node always lands last among its new siblings, even when the parent stays the same.
  void Move(uint32_t id, uint32_t parent) {
    Unlink(id);
    nodes[id].parent = parent;
    nodes[parent].children.push_back(id);
  }
};

std::optional<uint32_t> CameraNode(SceneGraph& graph, int index) {
  if (index < 0) return std::nullopt;
  return graph.m_cameras[index].m_node;
}

// The ASSERT macros return from this function alone, so the caller has to look for a fatal failure
// itself.
void ExpectSame(SceneGraph& graph, const Model& model, int step) {
  ASSERT_EQ(graph.m_nodes.size(), model.table_size) << "step " << step;
  // Every live node reached from the root exactly once, lists in order.
  std::vector<int> seen(graph.m_nodes.size(), 0);
  Ids queue{0};
  seen[0] = 1;
  while (!queue.empty()) {
    uint32_t id = queue.back();
    queue.pop_back();
    Ids children = scenetest::Children(graph, id);
    ASSERT_EQ(children, model.nodes.at(id).children) << "step " << step << " node " << id;
    for (uint32_t c : children) {
      ASSERT_LT(c, seen.size()) << "step " << step;
      // The count is compared before it is raised, so a second visit, through a shared child or a
      // loop, fails at once.
      ASSERT_EQ(seen[c]++, 0) << "step " << step << " node " << c << " reached twice";
      ASSERT_EQ(graph.GetSceneNode(c)->m_parent, id) << "step " << step;
      queue.push_back(c);
    }
  }
  // A slot must be filled exactly when the model has the id and the walk reached it, which catches
  // both orphans and nodes that outlived their removal.
  for (uint32_t id = 0; id < graph.m_nodes.size(); ++id)
    ASSERT_EQ(graph.GetSceneNode(id) != nullptr, model.Has(id) && seen[id] == 1) << "step " << step << " " << id;
  // Instance indexes equal list positions.
  const size_t sizes[4] = {0, graph.m_triangle_meshes.size(), graph.m_dynamic_meshes.size(), graph.m_cameras.size()};
  for (int kind = 1; kind <= 3; ++kind) {
    ASSERT_EQ(sizes[kind], model.lists[kind].size()) << "step " << step << " kind " << kind;
    for (size_t i = 0; i < sizes[kind]; ++i) {
      const uint32_t id = model.lists[kind][i];
      const uint32_t held = kind == 1   ? graph.m_triangle_meshes[i].m_node
                            : kind == 2 ? graph.m_dynamic_meshes[i].m_node
                                        : graph.m_cameras[i].m_node;
      ASSERT_EQ(held, id) << "step " << step;
      ASSERT_EQ(scenetest::Instance(graph, id)->m_index, i) << "step " << step;
    }
  }
  ASSERT_EQ(CameraNode(graph, graph.m_current_camera), model.current) << "step " << step;
  ASSERT_EQ(CameraNode(graph, graph.m_visibility_camera_index), model.visibility) << "step " << step;
}

TEST(SceneTreePropertyTest, TenThousandRandomOperationsKeepTheTreeWhole) {
  SceneGraph graph;
  Model model;
  // A fixed seed repeats the same run with a given standard library, so a reported step number can
  // be reached again.
  std::mt19937 random(20261212);
  auto pick = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
  // Ids a little past the table, so free slots and the end are asked for too.
  auto any_id = [&] { return pick(static_cast<uint32_t>(graph.m_nodes.size()) + 3); };
  TriangleMesh mesh;
  for (int step = 0; step < 10000; ++step) {
    // Shares out of 100: 40 add, 20 remove, 18 adopt, 8 abandon, 4 set a cull mode and 10 choose a
    // camera.
    const uint32_t op = pick(100);
    if (op < 40) {
      const uint32_t parent = any_id();
      const bool relative = pick(2);
      const int kind = static_cast<int>(pick(6));  // plain, vehicle, model, triangles, dynamic, camera
      uint32_t id = SceneGraph::kNoNode;
      switch (kind) {
        case 0: id = graph.AddNode(parent, relative); break;
        case 1: id = graph.AddVehicleNode(parent, relative); break;
        case 2: id = graph.AddObject3DNode(parent, nullptr, relative); break;
        case 3: id = graph.AddTriangleMesh(mesh, parent, relative); break;
        case 4: id = graph.AddDynamicMesh(parent, relative); break;
        case 5: id = graph.AddCamera(parent, relative); break;
      }
      // Picks 3, 4 and 5 become object kinds 1, 2 and 3, the positions of the model's lists. The
      // first three picks carry no object.
      const int object = kind >= 3 ? kind - 2 : 0;
      ASSERT_EQ(id, model.Has(parent) ? model.Add(parent, object) : SceneGraph::kNoNode) << "step " << step;
    } else if (op < 60) {
      const uint32_t id = any_id();
      graph.RemoveNode(id);
      if (id != 0 && model.Has(id)) model.Remove(id);
    } else if (op < 78) {
      const uint32_t child = any_id(), parent = any_id();
      // The Has tests come before Inside, which would throw on a missing id. Inside refuses a
      // parent that is the child itself or lies below it, as that would close a loop.
      const bool legal = child != 0 && model.Has(child) && model.Has(parent) && !model.Inside(parent, child);
      ASSERT_EQ(graph.AdoptChildNode(child, parent), legal) << "step " << step;
      if (legal) model.Move(child, parent);
    } else if (op < 86) {
      const uint32_t id = any_id();
      const bool legal = id != 0 && model.Has(id);
      ASSERT_EQ(graph.AbandonParentNode(id), legal) << "step " << step;
      if (legal) model.Move(id, 0);
    } else if (op < 90) {
      // The model has no cull mode; the check after this step only shows that the links were left
      // alone.
      graph.SetNodeCullMode(any_id(), static_cast<ISceneGraph::CULL_MODE>(pick(3)));
    } else {
      // Runs from -1, which selects no camera, to one past the first bad index: with two cameras
      // -1 to 3, where 2 and 3 must be refused.
      const int index = static_cast<int>(pick(static_cast<uint32_t>(graph.m_cameras.size()) + 3)) - 1;
      const bool legal = index < static_cast<int>(graph.m_cameras.size());
      const bool visibility = op >= 95;
      ASSERT_EQ(visibility ? graph.UseVisibilityCamera(index) : graph.UseCamera(index), legal);
      if (legal) {
        std::optional<uint32_t> node =
            index < 0 ? std::nullopt : std::optional<uint32_t>(model.lists[ISceneObject::kCamera][index]);
        (visibility ? model.visibility : model.current) = node;
      }
    }
    ExpectSame(graph, model, step);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
