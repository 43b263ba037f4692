// A layer node's vertices placed for collection: each on the ground of the
// deepest relief tile holding it, placed again whenever the node's tile
// counts a new relief tile below it (its elevation bubble), and not before.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/node/minimal.stack.h"
#include "quillmoor/base/test/enode.fixture.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/vector.layer.h"

namespace {

using base::ENode;

class CollectPlacement : public enodetest::ENodeTree {
 protected:
  // The radius vertex i was placed at.
  double Radius(const VectorLayer::LayerNode& node, size_t i) const {
    const float* v = &node.m_vertices_3d[3 * i];
    const Vector4<double> p = node.m_owner->m_frame * Vector4<double>(v[0], v[1], v[2], 1.0);
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  }
  static double Ground(double metres) { return 1.0 + metres / earth::kMetersPerUnit; }
  // The vertices are kept as floats in the tile's frame: within a metre.
  static constexpr double kPlaced = 1e-7;
};

TEST_F(CollectPlacement, EachVertexOnItsDeepestReliefPlacedAgainWhenTheBubbleChanges) {
  ENode* tile = Reach(1);
  ENode* finer = Reach(5);  // one of the tile's children
  ENode* other = nullptr;
  for (base::Node* c : tile->m_children)
    if (c != finer) other = static_cast<ENode*>(c);
  ASSERT_NE(other, nullptr);
  auto flat = [](unsigned, unsigned) { return 1.0; };  // the range's top everywhere
  LoadElevation(tile, 0.0, 1000.0, flat);
  LoadElevation(finer, 0.0, 3000.0, flat);

  VectorLayer::Layer layer;
  auto node = std::make_unique<VectorLayer::LayerNode>(&layer, nullptr);
  node->m_vertices.push_back(finer->m_region.Center());
  node->m_vertices.push_back(other->m_region.Center());
  node->attach(tile);

  // The first placement already takes the finer relief where there is one.
  node->prepare3d(tile, true);
  ASSERT_EQ(node->m_vertices_3d.size(), 6u);
  EXPECT_NEAR(Radius(*node, 0), Ground(3000.0), kPlaced);
  EXPECT_NEAR(Radius(*node, 1), Ground(1000.0), kPlaced);

  // Nothing new below the tile: the placement stays.
  node->m_vertices_3d[0] = 0.0f;
  node->prepare3d(tile, true);
  EXPECT_EQ(node->m_vertices_3d[0], 0.0f);

  // A relief tile arrives under the other vertex: placed again.
  LoadElevation(other, 0.0, 2000.0, flat);
  node->prepare3d(tile, true);
  EXPECT_NEAR(Radius(*node, 0), Ground(3000.0), kPlaced);
  EXPECT_NEAR(Radius(*node, 1), Ground(2000.0), kPlaced);
  node.reset();  // before the tree goes
}

}  // namespace
