// A decoded tile taken into a node on the main thread: its records resolve
// against the layer's features, which a tile fills once and refills only
// after a header reload made them stale.
#include <gtest/gtest.h>

#include <string>

#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/vector.layer.h"

using namespace VectorLayer;

namespace {

DecodedRecord Named(uint8_t id, const char* label, uint32_t rank) {
  DecodedRecord r;
  r.id.bytes[0] = id;
  r.rank = rank;
  r.label = std::string(label) + '\0';
  return r;
}

// One point span per record.
DecodedTile TileOf(const std::vector<DecodedRecord>& records) {
  DecodedTile t;
  for (size_t i = 0; i < records.size(); ++i) {
    t.records.push_back(records[i]);
    t.vertices.push_back(Vector2<double>(double(i), 0));
    DecodedSpan s;
    s.first = uint32_t(i);
    s.end = uint32_t(i + 1);
    s.record = int32_t(i);
    t.spans.push_back(s);
  }
  return t;
}

std::string LabelOf(const Feature* f) { return reinterpret_cast<const char*>(f->GetLabel().data); }

TEST(NodeTake, FeaturesAreFilledOnceAndRefilledOnlyWhenStale) {
  VectorLayer::Initialize();  // registers the feature class
  Layer layer;
  LayerNode first(&layer, nullptr);
  DecodedTile tile = TileOf({Named(1, "Paris", 3), Named(2, "Lyon", 9)});
  first.Take(tile, layer);
  ASSERT_EQ(layer.features.size(), 2u);
  Feature* paris = first.m_spans[0].feature;
  Feature* lyon = first.m_spans[1].feature;

  // Known and not stale: the feature is shared and not read again.
  LayerNode second(&layer, nullptr);
  tile = TileOf({Named(1, "Paname", 1)});
  second.Take(tile, layer);
  EXPECT_EQ(second.m_spans[0].feature, paris);
  EXPECT_EQ(LabelOf(paris), "Paris");
  EXPECT_EQ(paris->GetRank(), 3u);

  // After a header reload every feature is stale: the next tile naming one
  // refills it; one not named keeps what it had.
  layer.features.invalidate();
  LayerNode third(&layer, nullptr);
  tile = TileOf({Named(1, "Paname", 1)});
  third.Take(tile, layer);
  EXPECT_EQ(third.m_spans[0].feature, paris);
  EXPECT_EQ(LabelOf(paris), "Paname");
  EXPECT_EQ(paris->GetRank(), 1u);
  EXPECT_EQ(LabelOf(lyon), "Lyon");
  EXPECT_EQ(lyon->GetRank(), 9u);
  EXPECT_EQ(layer.features.size(), 2u);
}

}  // namespace
