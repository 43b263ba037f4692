// Point labels put into the leaf heaps below a tile: fair shares per leaf
// tile, tiles that remember per label group whether the heaps below them
// are full and the worst rank held there (so worse labels are turned away
// at the top), and the guards for an untraversed child and a leaf index
// the frame did not hand out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "quillmoor/base/misc/camera.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/labels/bounded.heap.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/point/point.collect.h"
#include "quillmoor/layer/vector.layer.h"
#include "quillmoor/localserver/test/tile.fixture.h"

namespace {

using VectorLayer::InsertPointLabel;
using VectorLayer::PointCollection;
using VectorLayer::PointLabelHeap;

BasePointLabel Label(uint32_t group, uint32_t rank) {
  BasePointLabel l;
  l.key1 = group;
  l.key2 = rank;
  return l;
}

std::vector<uint32_t> Ranks(const PointLabelHeap& h) {
  std::vector<uint32_t> ranks;
  for (const BasePointLabel& l : h) ranks.push_back(l.key2);
  return ranks;
}

// The root tile traversed into its two halves, both leaves of the frame.
class PointCollect : public ::testing::Test {
 protected:
  void SetUp() override {
    halves = tree.Level(1);
    ASSERT_EQ(halves.size(), 2u);
    root = &tree.root;
    root->m_traversed = 3;
    for (unsigned i = 0; i < 2; ++i) {
      halves[i]->m_leaf = 1;
      halves[i]->m_leaf_index = i;
      heaps[i].setsize(3);  // a limit of 5 over 2 leaves: 5 / 2 + 1
    }
    c.leaf_heaps = heaps;
    c.leaf_count = 2;
    c.group = 2;
    c.stamp = 7;
  }
  bool Insert(unsigned half, uint32_t rank, uint32_t group = 2, uint32_t stamp = 7) {
    c.group = group;
    c.stamp = stamp;
    return InsertPointLabel(root, Label(group, rank), halves[half]->m_region.Center(), c);
  }

  servertest::NodeTree tree;
  std::vector<base::Node*> halves;
  base::Node* root = nullptr;
  PointLabelHeap heaps[2];
  PointCollection c;
};

TEST_F(PointCollect, LeafHeapsKeepTheirShareAndFullTilesTurnWorseRanksAway) {
  for (uint32_t rank : {8, 1, 6}) EXPECT_TRUE(Insert(0, rank)) << rank;
  EXPECT_EQ(Ranks(heaps[0]), (std::vector<uint32_t>{1, 6, 8}));
  // The west half is full up to rank 8; the root is not (the east is empty).
  EXPECT_TRUE(halves[0]->m_full);
  EXPECT_EQ(halves[0]->m_label_threshold, 8u);
  EXPECT_FALSE(root->m_full);
  EXPECT_EQ(root->m_label_threshold, 8u);
  // A worse (or equal) rank is turned away at the full half; a better one
  // pushes its worst out and lowers the threshold.
  EXPECT_FALSE(Insert(0, 9));
  EXPECT_FALSE(Insert(0, 8));
  EXPECT_TRUE(Insert(0, 4));
  EXPECT_EQ(Ranks(heaps[0]), (std::vector<uint32_t>{1, 4, 6}));
  EXPECT_EQ(halves[0]->m_label_threshold, 6u);
  // Both halves full: the root is full with the higher threshold, and
  // turns a worse label away before looking at the halves.
  for (uint32_t rank : {7, 3, 5}) EXPECT_TRUE(Insert(1, rank)) << rank;
  EXPECT_TRUE(root->m_full);
  EXPECT_EQ(root->m_label_threshold, 7u);
  halves[1]->m_full = 0;  // would take it, but the root answers first
  EXPECT_FALSE(Insert(1, 7));
  EXPECT_EQ(Ranks(heaps[1]), (std::vector<uint32_t>{3, 5, 7}));
}

// The heaps are emptied when a collection ends: the next one (the next
// group, or the same group in the next frame) must not be turned away by
// the full tiles the last one left.
TEST_F(PointCollect, TheNextCollectionStartsFromEmptyTileState) {
  for (uint32_t group : {2u, 3u}) {
    SCOPED_TRACE(group);
    for (uint32_t rank : {1, 2, 3}) Insert(0, rank);
    for (uint32_t rank : {1, 2, 3}) Insert(1, rank);
    ASSERT_TRUE(root->m_full);
    heaps[0].clear();
    heaps[1].clear();
    // Rank 50 is worse than everything the last collection left, yet taken.
    EXPECT_TRUE(Insert(0, 50, group, 8));
    EXPECT_EQ(root->m_label_stamp, 8u);
    EXPECT_FALSE(root->m_full);
    EXPECT_EQ(halves[0]->m_label_stamp, 8u);
    EXPECT_FALSE(halves[0]->m_full);
    EXPECT_EQ(Ranks(heaps[0]), (std::vector<uint32_t>{50}));
    heaps[0].clear();
  }
}

TEST_F(PointCollect, UntraversedChildrenAndForeignLeafIndicesTakeNothing) {
  struct Case {
    const char* what;
    unsigned traversed;
    uint32_t leaf_index;
  } cases[] = {
      {"the east half was not traversed this frame", 1, 1},
      {"the east half's leaf index is past the frame's leaves", 3, 2},
      {"... far past them", 3, 0xffffffffu},
  };
  for (const Case& k : cases) {
    root->m_traversed = k.traversed;
    halves[1]->m_leaf_index = k.leaf_index;
    EXPECT_FALSE(Insert(1, 1)) << k.what;
    EXPECT_EQ(heaps[0].count() + heaps[1].count(), 0u) << k.what;
  }
}

// A ready point layer whose root node lies on the root tile, one city (a
// feature of one vertex) per span in stored order, seen by a camera 3 earth
// radii above (0, 0) with a narrow field of view: the near side's middle in
// view, the antipode straight behind the globe.
class CollectLayer : public PointCollect {
 protected:
  void SetUp() override {
    PointCollect::SetUp();
    VectorLayer::Initialize();
    ASSERT_EQ(halves[0]->m_region.max.x, 0.0) << "the west half first";
    node = new VectorLayer::LayerNode(&layer, nullptr);
    node->attach(root);
    layer.root = node;
    layer.SetState(VectorLayer::Layer::kReady);
    camera.Setup(0, 0, 3.0, 0, -90, 0, 20, 1.0, 0, 0, 0.01, std::numeric_limits<double>::infinity());
    c.camera = &camera;
  }
  // A city of `rank` at (longitude, latitude) in radians, after the others.
  void Add(VectorLayer::LayerNode* to, uint32_t rank, double lon, double lat) {
    VectorLayer::Feature* f = layer.AddFeature(QMID{{uint8_t(++next)}});
    f->m_rank = rank;
    f->inc_ref();
    const uint32_t first = uint32_t(to->m_vertices.size());
    to->m_vertices.push_back(Vector2<double>(lon, lat));
    to->m_spans.push_back(VectorLayer::FeatureRef{f, first, first + 1});
  }
  // The ranks the west and east leaf heaps hold after one collection.
  std::vector<std::vector<uint32_t>> Collect(unsigned limit) {
    heaps[0].clear();
    heaps[1].clear();
    ++c.stamp;
    VectorLayer::CollectLayerPointLabels(layer, limit, c);
    return {Ranks(heaps[0]), Ranks(heaps[1])};
  }

  base::Camera camera;
  VectorLayer::Layer layer;
  VectorLayer::LayerNode* node = nullptr;
  unsigned next = 0;
};

constexpr double kWest = -0.02, kEast = 0.02;
typedef std::vector<std::vector<uint32_t>> Held;

TEST_F(CollectLayer, TheLayersCitiesInTheLeafHeapsWithinBudgetShareAndSight) {
  struct City {
    uint32_t rank;
    double lon, lat;
  };
  struct Case {
    const char* what;
    unsigned limit;
    std::vector<City> cities;
    Held held;
  } cases[] = {
      {"each leaf keeps its share of 3; the budget of 5 ends the walk",
       5, {{1, kWest, 0}, {2, kEast, 0}, {3, kWest, 0}, {4, kEast, 0}, {5, kWest, 0}, {6, kEast, 0}, {7, kWest, 0}},
       {{1, 3, 5}, {2, 4}}},
      {"a full leaf turns worse ranks away without spending the budget",
       5, {{1, kWest, 0}, {2, kWest, 0}, {3, kWest, 0}, {4, kWest, 0}, {5, kWest, 0}, {6, kEast, 0}},
       {{1, 2, 3}, {6}}},
      {"a limit of 0 takes nothing", 0, {{1, kWest, 0}, {2, kEast, 0}}, {{}, {}}},
      {"behind the globe, straight behind the view's centre", 5,
       {{1, M_PI - 0.05, 0}, {2, kWest, 0}, {3, -M_PI + 0.05, 0.02}}, {{2}, {}}},
      {"on the near side but outside the narrow view", 5, {{1, kEast, 0.6}, {2, kEast, 0}}, {{}, {2}}},
  };
  for (const Case& k : cases) {
    for (VectorLayer::FeatureRef& span : node->m_spans) span.feature->dec_ref();
    node->m_spans.clear();
    node->m_vertices.clear();
    node->m_vertices_3d.clear();
    for (const City& city : k.cities) Add(node, city.rank, city.lon, city.lat);
    EXPECT_EQ(Collect(k.limit), k.held) << k.what;
  }
}

// An eye below sea level (a shore of the Dead Sea, 430 m down, looking
// north along the ground): the sea-level ground in front of it is hidden
// beyond the tangent plane through the eye, about 74 km away.
TEST_F(CollectLayer, FromBelowSeaLevelTheGroundBeyondTheEyesHorizonIsHidden) {
  const double depth = 430.0 / 6372795.0;
  camera.Setup(0, 0, 1.0 - depth, 0, 0, 0, 20, 1.0, 0, 0, 1e-7, std::numeric_limits<double>::infinity());
  const double horizon = std::acos(1.0 - depth);  // about 0.0116 rad
  Add(node, 1, -1e-5, 1.5 * horizon);
  Add(node, 2, -1e-5, 0.5 * horizon);
  EXPECT_EQ(Collect(5), (Held{{2}, {}}));
}

// Cities are stored best first, so a tile whose heaps below are all full of
// ranks better than its last city's holds nothing better deeper down: its
// child nodes are not entered (their vertices are never placed).
TEST_F(CollectLayer, AFullTileWithWorseRanksLeftIsNotEntered) {
  unsigned west = 0;
  while (root->m_children[west] != halves[0]) ++west;
  auto* child = new VectorLayer::LayerNode(&layer, node);
  child->attach(halves[0]);
  node->m_children[west] = child;
  Add(child, 9, kWest, 0.01);
  for (uint32_t rank : {1, 2, 3, 4, 5}) Add(node, rank, rank % 2 ? kWest : kEast, 0);
  EXPECT_EQ(Collect(10), (Held{{1, 3, 5}, {2, 4}})) << "the east half is not full: the child is entered";
  EXPECT_FALSE(child->m_vertices_3d.empty());
  child->m_vertices_3d.clear();
  Add(node, 6, kEast, 0);
  node->m_vertices_3d.clear();  // placed again with the new city
  EXPECT_EQ(Collect(10), (Held{{1, 3, 5}, {2, 4, 6}}));
  EXPECT_TRUE(child->m_vertices_3d.empty()) << "both halves full of better ranks";
}

}  // namespace
