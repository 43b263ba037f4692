// The terrain mesh: which grid it comes from, when it is rebuilt, and where
// its vertices lie, checked against the elevation lookup.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/generic/math/polar.h"
#include "quillmoor/base/imagery/terrain.image.h"
#include "quillmoor/base/test/enode.fixture.h"

namespace {

using base::ElevationMinimalStack;
using base::ENode;

class ENodeMesh : public enodetest::ENodeTree {
 protected:
  void SetUp() override {
    ENodeTree::SetUp();
    ENode::Initialize();
  }
  // Carries the branch state from the root down to n, as the planet does.
  void Walk(ENode* n) {
    qm::vector<ENode*> path;
    for (ENode* a = n; a; a = a->parent()) path.insert(path.begin(), a);
    for (ENode* a : path) {
      a->SetStacks();
      if (a == &m_root)
        a->BranchReset();
      else
        a->BranchCopyFromParent();
      a->BranchUpdate(0.0);
    }
  }
  // The node of that level over the point, away from the poles and the
  // date line, where longitude is well defined all over the mesh.
  ENode* Down(unsigned level, Vector2<double> point = Vector2<double>(-0.5, 0.3)) {
    base::Node* n = &m_root;
    while (n->m_level < level) {
      n->create_children();
      n = n->m_children[n->get_child_index(point)];
    }
    return static_cast<ENode*>(n);
  }
  test::NullBuffer* Buffer(ENode* n) {
    base::MVb* vb = n->elevation()->get_vertex_buffer().get();
    return vb ? static_cast<test::NullBuffer*>(vb->m_buffer) : nullptr;
  }
  // Vertex (row, col) of the last mesh built, as (longitude, latitude, radius).
  Vector3<double> Vertex(const ENode* n, unsigned row, unsigned col) {
    unsigned size = global::terrain_mesh_size();
    const float* v = ENode::transformed_vertices + 4 * (row * size + col);
    Vector3<double> world = (n->m_frame * Vector4<double>(v[0], v[1], v[2], 1)).xyz();
    return carthesian_to_polar<double>()(world);
  }
};

double Hill(unsigned r, unsigned c) { return std::sin(r * 0.2) * std::cos(c * 0.15); }

TEST_F(ENodeMesh, FollowsTheGridSizeWithASkirt) {
  ASSERT_EQ(global::terrain_mesh_size(), 35u);
  ENode* n = Reach(5);
  Walk(n);
  n->TransformVertices();
  test::NullBuffer* b = Buffer(n);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->loads, 1);
  EXPECT_EQ(b->loaded_bytes, 35u * 35u * 16u);
}

// Another grid size: every mesh line follows it, the 33-wide grids stay.
class ENodeMesh17 : public ENodeMesh {
 protected:
  void SetUp() override {
    global::terrain_grid_size = 17;
    ENodeMesh::SetUp();
  }
  void TearDown() override {
    ENodeMesh::TearDown();
    global::terrain_grid_size = 33;
  }
};

TEST_F(ENodeMesh17, MeshesFollowTheGridSize) {
  ENode* src = Down(3);
  LoadElevation(src, -500, 2500, Hill);
  ENode* n = Down(4);
  Walk(n);
  n->TransformVertices();
  test::NullBuffer* b = Buffer(n);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->size, 19u * 19u * 16u);
  EXPECT_EQ(b->loaded_bytes, 19u * 19u * 16u);
  for (unsigned r = 1; r <= 17; r += 4) {
    for (unsigned c = 1; c <= 17; c += 2) {
      Vector3<double> v = Vertex(n, r, c);
      EXPECT_NEAR(v.z, src->GetElevation(Vector2<double>(v.x, v.y)), 2e-7) << r << " " << c;
    }
  }
  EXPECT_NEAR(ENode::tmpx[17], n->m_region.max.x, 1e-12);
  EXPECT_NEAR(ENode::tmpy[17], n->m_region.min.y, 1e-12);
}

TEST_F(ENodeMesh, WithoutAnySourceTheMeshLiesAtSeaLevel) {
  ENode* n = Reach(5);
  Walk(n);
  n->TransformVertices();
  for (unsigned r : {0u, 1u, 17u, 34u})
    for (unsigned c : {0u, 5u, 33u, 34u}) EXPECT_NEAR(Vertex(n, r, c).z, 1.0, 1e-6);
}

TEST_F(ENodeMesh, AFlatSourceGivesAFlatTopAndASkirtAtTheSameRadius) {
  ENode* n1 = Reach(1);
  LoadElevation(n1, 300, 300, Hill);
  ENode* n = Reach(5);
  Walk(n);
  n->TransformVertices();
  double top = 1.0 + 300 / 6372795.0;
  EXPECT_NEAR(Vertex(n, 10, 10).z, top, 1e-6);
  EXPECT_NEAR(Vertex(n, 0, 10).z, top, 1e-6);
}

TEST_F(ENodeMesh, VerticesLieOnTheSourceGridAndTheSkirtHangsToTheMinimum) {
  ENode* n1 = Down(3);
  ASSERT_GT(n1->m_region.min.y, -1.4);
  ASSERT_LT(n1->m_region.max.y, 1.4);
  ASSERT_GT(n1->m_region.min.x, -3.1);
  LoadElevation(n1, -2000, 6000, Hill);
  for (ENode* n : {Down(4), n1}) {  // a borrowed grid, then the node's own
    SCOPED_TRACE(n == n1 ? "own grid" : "borrowed grid");
    Walk(n);
    n->TransformVertices();
    const unsigned size = 35;
    for (unsigned r = 1; r + 1 < size; r += 4) {
      for (unsigned c = 1; c + 1 < size; c += 3) {
        Vector3<double> v = Vertex(n, r, c);
        EXPECT_NEAR(v.z, n1->GetElevation(Vector2<double>(v.x, v.y)), 2e-7) << r << " " << c;
      }
    }
    for (unsigned i = 0; i < size; ++i) {
      EXPECT_NEAR(Vertex(n, 0, i).z, n->m_elevation.min, 1e-7);
      EXPECT_NEAR(Vertex(n, i, size - 1).z, n->m_elevation.min, 1e-7);
    }
    // The outer lines repeat their neighbours; lines 1 and 33 are the edges.
    EXPECT_EQ(ENode::tmpy[0], ENode::tmpy[1]);
    EXPECT_EQ(ENode::tmpy[size - 1], ENode::tmpy[size - 2]);
    EXPECT_EQ(ENode::tmpx[0], ENode::tmpx[1]);
    EXPECT_EQ(ENode::tmpx[size - 1], ENode::tmpx[size - 2]);
    EXPECT_NEAR(ENode::tmpy[1], n->m_region.max.y, 1e-12);  // row 1 north
    EXPECT_NEAR(ENode::tmpy[size - 2], n->m_region.min.y, 1e-12);
    EXPECT_NEAR(ENode::tmpx[1], n->m_region.min.x, 1e-12);
    EXPECT_NEAR(ENode::tmpx[size - 2], n->m_region.max.x, 1e-12);
    // And so do the stored vertices, to float precision.
    EXPECT_NEAR(Vertex(n, 0, 5).y, Vertex(n, 1, 5).y, 1e-7);
    EXPECT_NEAR(Vertex(n, 5, 34).x, Vertex(n, 5, 33).x, 1e-7);
  }
}

TEST_F(ENodeMesh, NeighboursAgreeAlongTheirSharedEdge) {
  ENode* n1 = Down(3);
  LoadElevation(n1, 0, 4000, Hill);
  ENode* west = Down(4);
  ENode* east = Down(4, Vector2<double>(west->m_region.max.x + 1e-6, west->m_region.Center().y));
  ASSERT_EQ(west->m_parent, n1);
  ASSERT_EQ(east->m_parent, n1);
  ASSERT_DOUBLE_EQ(west->m_region.max.x, east->m_region.min.x);
  ASSERT_DOUBLE_EQ(west->m_region.min.y, east->m_region.min.y);
  qm::vector<Vector3<double>> edge;
  Walk(west);
  west->TransformVertices();
  for (unsigned r = 1; r <= 33; ++r) edge.push_back(Vertex(west, r, 33));
  Walk(east);
  east->TransformVertices();
  for (unsigned r = 1; r <= 33; ++r) {
    // Each mesh rounds to floats in its own frame: equal to float precision.
    Vector3<double> v = Vertex(east, r, 1);
    EXPECT_NEAR(v.x, edge[r - 1].x, 1e-7);
    EXPECT_NEAR(v.y, edge[r - 1].y, 1e-7);
    EXPECT_NEAR(v.z, edge[r - 1].z, 2e-7) << r;
  }
}

TEST_F(ENodeMesh, RebuiltOnlyWhenADeeperSourceArrives) {
  ENode* n1 = Reach(1);
  LoadElevation(n1, 0, 1000, Hill);
  ENode* n = Reach(21);
  Walk(n);
  n->TransformVertices();
  test::NullBuffer* b = Buffer(n);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->loads, 1);
  n->TransformVertices();
  EXPECT_EQ(b->loads, 1);
  ENode* n5 = Reach(5);
  LoadElevation(n5, 0, 500, Hill);
  Walk(n);
  EXPECT_EQ(n->m_nearest[ENode::kElevationSlot], n5);
  n->TransformVertices();
  n->TransformVertices();
  EXPECT_EQ(b->loads, 2);
}

TEST_F(ENodeMesh, UnderATerminalAncestorTheMeshIsFinal) {
  ENode* n1 = Reach(1);
  LoadElevation(n1, 0, 1000, Hill, true);
  ENode* n = Reach(5);
  Walk(n);
  n->TransformVertices();
  EXPECT_EQ(n->elevation()->m_state, ElevationMinimalStack::kProcedural);
  EXPECT_EQ(n->elevation()->m_buf_final, 1u);
  test::NullBuffer* b = Buffer(n);
  ASSERT_NE(b, nullptr);
  n->TransformVertices();
  EXPECT_EQ(b->loads, 1);
}

TEST_F(ENodeMesh, BoundsBorrowTheRangeOfTheSourceWindow) {
  ENode* n1 = Reach(1);
  // Rows run north to south: the northern half of n1, its middle row
  // included, is high ground.
  LoadElevation(n1, 0, 1000, [](unsigned r, unsigned) { return r <= 16 ? 1.0 : -1.0; });
  ENode* north = Reach(8);  // child 2 or 3 lies north in a four-way split
  Walk(north);
  north->RecomputeBoundingBox();
  ASSERT_GE(north->m_region.min.y, n1->m_region.Center().y);
  EXPECT_DOUBLE_EQ(north->m_elevation.max, n1->m_elevation.max);
  EXPECT_GT(north->m_elevation.min, 1.0);
  EXPECT_TRUE(std::isfinite(north->m_radius));
}

}  // namespace
