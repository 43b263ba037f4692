// Point labels put into the leaf heaps below a tile: fair shares per leaf
// tile, tiles that remember per label group whether the heaps below them
// are full and the worst rank held there (so worse labels are turned away
// at the top), and the guards for an untraversed child and a leaf index
// the frame did not hand out.
#include <gtest/gtest.h>

#include <vector>

#include "quillmoor/base/node/node.h"
#include "quillmoor/layer/labels/bounded.heap.h"
#include "quillmoor/layer/point/point.collect.h"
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

}  // namespace
