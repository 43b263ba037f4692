// The world's layers loaded with the tile server's own threads while the
// main thread goes on stepping frames and reading the features of every
// node already in the tree, and rebinds a layer with its loads in flight.
#include <gtest/gtest.h>

#include <string>

#include "quillmoor/layer/test/world.layers.fixture.h"

namespace {

using namespace worldlayertest;

class WorldLayersThreads : public WorldLayers {
 protected:
  bool Threads() const override { return true; }
};

// What a drawing frame reads of a layer's tree: every span's feature, its
// label, rank and first column. Returns the features with a label.
size_t ReadFeatures(const Layer& layer) {
  size_t read = 0;
  if (!layer.root) return 0;
  for (const FeatureRef& span : layer.root->m_spans) {
    if (!span.feature) continue;
    double value = 0;
    span.feature->GetNum(0, value);
    if (span.feature->GetLabel().length > 0 && span.feature->GetRank() < 1000) ++read;
  }
  return read;
}

TEST_F(WorldLayersThreads, LoadWhileTheMainThreadReadsFeatures) {
  for (unsigned i = 0; i < 4; ++i) layers[i].Bind(kNames[i]);
  // The capitals' header is on its way: bound anew, the answer is dropped
  // and the layer asks again.
  Step();
  layers[2].Bind(kNames[2]);
  bool ready = false;
  size_t read = 0;
  for (int frame = 0; frame < 2000 && !ready; ++frame) {
    ready = Step();
    servertest::PumpUntil(s, [] { return false; }, 0.005);
    for (const Layer& l : layers) read += ReadFeatures(l);
  }
  ASSERT_TRUE(ready);
  EXPECT_GT(read, 0u);
  const size_t features[] = {177, 177, 243, 312};
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(layers[i].features.size(), features[i]) << kNames[i];
  ASSERT_TRUE(servertest::PumpUntil(s, [this] { return slots == 4; }, 20));
}

}  // namespace
