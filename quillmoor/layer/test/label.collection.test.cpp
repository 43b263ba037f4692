// The bounded sorted heap of label candidates, and the layer manager's
// collection of point labels group by group: leaf heaps of a fair share
// each, the group's best offered to the point labeler, forced and in order.
#include <gtest/gtest.h>

#include <vector>

#include "quillmoor/layer/labels/bounded.heap.h"
#include "quillmoor/layer/layer.mgr.h"
#include "quillmoor/layer/test/offer.recorder.h"

namespace {

using VectorLayer::LayerMgr;
using VectorLayer::PointLabelHeap;

BasePointLabel Label(uint32_t group, uint32_t rank, uintptr_t feature = 0) {
  BasePointLabel l;
  l.key1 = group;
  l.key2 = rank;
  l.feature = reinterpret_cast<IFeature*>(feature);
  return l;
}

std::vector<uint32_t> Ranks(const PointLabelHeap& h) {
  std::vector<uint32_t> ranks;
  for (const BasePointLabel& l : h) ranks.push_back(l.key2);
  return ranks;
}

TEST(BoundedHeap, KeepsTheBestInOrderAndTellsWhenItWasFull) {
  PointLabelHeap h;
  EXPECT_TRUE(h.insert(Label(0, 1)));  // no room made yet: full, nothing kept
  EXPECT_EQ(h.count(), 0u);
  h.setsize(3);
  const uint32_t ranks[] = {5, 1, 4, 2, 3, 9};
  const bool was_full[] = {false, false, false, true, true, true};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(h.insert(Label(0, ranks[i])), was_full[i]) << ranks[i];
  EXPECT_EQ(Ranks(h), (std::vector<uint32_t>{1, 2, 3}));
  // Ordered by group first, then rank, then the feature; an equal entry
  // goes after the one held.
  h.clear();
  h.insert(Label(2, 0, 0x10));
  h.insert(Label(1, 7, 0x30));
  h.insert(Label(1, 7, 0x20));
  ASSERT_EQ(h.count(), 3u);
  EXPECT_EQ(h[0].feature, reinterpret_cast<IFeature*>(0x20));
  EXPECT_EQ(h[1].feature, reinterpret_cast<IFeature*>(0x30));
  EXPECT_EQ(h[2].key1, 2u);
  BasePointLabel equal = Label(1, 7, 0x20);
  equal.position.x = 42;  // told apart from the one held
  h.insert(equal);
  EXPECT_EQ(h[0].position.x, 0.0);
  EXPECT_EQ(h[1].position.x, 42.0);  // after its equal
  // A smaller limit keeps the best; a larger one starts empty.
  h.setsize(2);
  EXPECT_EQ(h.count(), 2u);
  h.setsize(8);
  EXPECT_EQ(h.count(), 0u);
}

TEST(LabelGroups, LeafSharesAndTheGroupsBestOfferedForced) {
  LayerMgr& mgr = LayerMgr::Get();
  layertest::OfferRecorder labeler;
  mgr.Initialize(&labeler, nullptr);
  mgr.SetLabelLimit(2, 5);
  mgr.m_leaf_count = 2;
  mgr.BeginGroup(2);
  EXPECT_EQ(mgr.LeafHeap(0).limit(), 3u);  // 5 / 2 + 1
  EXPECT_EQ(mgr.LeafHeap(1).limit(), 3u);
  for (uint32_t rank : {8, 1, 6, 4}) mgr.LeafHeap(0).insert(Label(2, rank));
  for (uint32_t rank : {7, 3, 5, 2}) mgr.LeafHeap(1).insert(Label(2, rank));
  EXPECT_EQ(Ranks(mgr.LeafHeap(0)), (std::vector<uint32_t>{1, 4, 6}));
  mgr.EndGroup(2);
  ASSERT_EQ(labeler.points.size(), 5u);  // the best 5 of the 6 kept
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(labeler.points[i].label.key2, i + 1);
    EXPECT_EQ(labeler.points[i].label.key1, 2u);
    EXPECT_TRUE(labeler.points[i].force);
  }
  EXPECT_EQ(mgr.LeafHeap(0).count(), 0u);
  // A group without a limit offers nothing; its leaf heaps hold one each.
  labeler.points.clear();
  mgr.m_leaf_count = 3;
  mgr.BeginGroup(4);
  EXPECT_EQ(mgr.LeafHeap(2).limit(), 1u);
  mgr.LeafHeap(2).insert(Label(4, 1));
  mgr.EndGroup(4);
  EXPECT_TRUE(labeler.points.empty());
  mgr.Initialize(nullptr, nullptr);
}

}  // namespace
