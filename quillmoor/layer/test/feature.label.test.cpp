// The label half of features: the shared pool of 32 label slots, parts made
// again only when their filter changed or their texture went, the pending
// bit, and features' lives with their layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "framework/core/api/context.h"
#include "framework/core/api/registry.h"
#include "framework/core/system/memory.h"
#include "framework/core/global.h"
#include "framework/framework/font/font.mgr.h"
#include "interfaces/framework/font.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/filters/label.filter.image.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/test/label.fixtures.h"
#include "quillmoor/layer/vector.layer.h"

namespace {

using VectorLayer::AXLabel;
using VectorLayer::Feature;

QMID Id(unsigned n) {
  QMID id{};
  std::memcpy(id.bytes, &n, sizeof n);
  return id;
}

class FeatureLabels : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    font::FontMgr::Initialize();
    VectorLayer::Initialize();
    font = static_cast<IFont2D*>(global::rscmgr->Get("framework/font.font2d://Arial:12"));
    ASSERT_NE(font, nullptr);
    filter = std::make_unique<layertest::TextLabelFilter>();
    layer.AddLabelFilter(filter.get());
  }
  void TearDown() override { layer.Release(); }

  Feature* Make(unsigned n) {
    Feature* f = layer.AddFeature(Id(n));
    const std::string text = "place " + std::to_string(n);
    f->SetLabelText(text.c_str(), static_cast<uint32_t>(text.size()));
    return f;
  }

  IFont2D* font = nullptr;
  std::unique_ptr<layertest::TextLabelFilter> filter;
  VectorLayer::Layer layer;
};

TEST_F(FeatureLabels, TheThirtyThirdTakesTheLeastRecentlyDrawnSlot) {
  std::vector<Feature*> features;
  for (unsigned i = 0; i < 33; ++i) features.push_back(Make(i));
  for (unsigned i = 0; i < 32; ++i) ASSERT_TRUE(features[i]->UpdateFeatureLabel()) << i;
  EXPECT_EQ(filter->generated, 32);
  // Feature 1 is drawn again: feature 0 is now the least recently drawn.
  ASSERT_TRUE(features[1]->UpdateFeatureLabel());
  EXPECT_EQ(filter->generated, 32);  // its part is reused
  AXLabel* zero_slot = features[0]->GetFeatureLabel().get();
  ASSERT_NE(zero_slot, nullptr);
  ASSERT_TRUE(features[32]->UpdateFeatureLabel());
  EXPECT_EQ(features[32]->GetFeatureLabel().get(), zero_slot);
  EXPECT_EQ(features[0]->GetFeatureLabel().get(), nullptr);  // stale
  EXPECT_NE(features[1]->GetFeatureLabel().get(), nullptr);
  EXPECT_EQ(filter->generated, 33);
  // Drawn again, feature 0 takes the next least recently drawn slot
  // (feature 2's) and its part is made anew.
  ASSERT_TRUE(features[0]->UpdateFeatureLabel());
  EXPECT_EQ(filter->generated, 34);
  EXPECT_EQ(features[2]->GetFeatureLabel().get(), nullptr);
  ASSERT_EQ(features[0]->GetFeatureLabel().get()->parts.size(), 1u);
  EXPECT_NE(features[0]->GetFeatureLabel().get()->parts[0].texture.get(), nullptr);
}

TEST_F(FeatureLabels, AChangedFilterRemakesOnlyItsOwnPart) {
  layertest::TextLabelFilter second;
  layertest::FadeAnimator animator;
  layer.AddLabelFilter(&second);
  layer.AddLabelAnimator(&animator);
  Feature* a = Make(1);
  Feature* b = Make(2);
  ASSERT_TRUE(a->UpdateFeatureLabel());
  ASSERT_TRUE(b->UpdateFeatureLabel());
  EXPECT_EQ(filter->generated, 2);
  EXPECT_EQ(second.generated, 2);
  second.version = 7;
  ASSERT_TRUE(a->UpdateFeatureLabel());
  ASSERT_TRUE(b->UpdateFeatureLabel());
  EXPECT_EQ(filter->generated, 2);
  EXPECT_EQ(second.generated, 4);
  const AXLabel* label = a->GetFeatureLabel().get();
  ASSERT_EQ(label->parts.size(), 2u);
  EXPECT_EQ(label->parts[1].version, 7u);
  // Animators go to parts by index; a part beyond them has none.
  EXPECT_EQ(label->parts[0].animator, &animator);
  EXPECT_EQ(label->parts[1].animator, nullptr);
  layer.Release();  // before the filter and animator on the stack go
}

TEST_F(FeatureLabels, APendingPartMakesTheLabelNotReady) {
  // A second part whose picture is missing stays pending.
  LabelFilter::Image pictures;
  layer.AddLabelFilter(&pictures);
  Feature* pictureless = Make(9);
  EXPECT_FALSE(pictureless->UpdateFeatureLabel());
  ASSERT_NE(pictureless->GetFeatureLabel().get(), nullptr);
  EXPECT_FALSE(pictureless->GetFeatureLabel().get()->parts[0].style.flags & VectorLayer::LabelStyle::kPending);
  EXPECT_TRUE(pictureless->GetFeatureLabel().get()->parts[1].style.flags & VectorLayer::LabelStyle::kPending);
  layer.Release();  // before the filter on the stack goes
  // A layer without label filters has no label to draw.
  VectorLayer::Layer bare;
  EXPECT_FALSE(bare.AddFeature(Id(1))->UpdateFeatureLabel());
  // Nor has a feature without a layer.
  Feature* loose = static_cast<Feature*>(qmAPIinstantiateClass(Feature::classTag));
  loose->retain();
  EXPECT_FALSE(loose->UpdateFeatureLabel());
  loose->release();
}

TEST_F(FeatureLabels, FeaturesLiveAsLongAsTheirReferences) {
  int destroyed = 0;
  static int* counter;
  counter = &destroyed;
  auto count = [](qmClass*) {
    ++*counter;
    return true;
  };
  Feature* kept = Make(1);
  Feature* dropped = Make(2);
  kept->setDestructor(count);
  dropped->setDestructor(count);
  EXPECT_EQ(layer.AddFeature(Id(1)), kept);  // one feature per id
  EXPECT_EQ(layer.features.size(), 2u);
  kept->inc_ref();  // a holder outside the layer
  ASSERT_TRUE(kept->UpdateFeatureLabel());
  layer.Release();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(kept->GetLayer(), nullptr);
  EXPECT_EQ(kept->GetColumnIndex("name"), -1);
  double value = 0;
  EXPECT_EQ(kept->GetNum(0, value), 3);
  EXPECT_TRUE(std::isnan(value));
  kept->dec_ref();
  EXPECT_EQ(destroyed, 2);
}

}  // namespace

namespace {

// A "qmFeature" made by a script: no layer, only a rank and a label; its
// column getters answer nothing and its setters change nothing.
TEST_F(FeatureLabels, AScriptFeatureCarriesARankAndALabel) {
  qmAPIContext* ctx = mem::pool_new<qmAPIContext>();
  ctx->retain();
  Feature* f = static_cast<Feature*>(qmAPIinstantiateClass(Feature::classTag));
  ASSERT_NE(f, nullptr);
  f->retain();
  ASSERT_TRUE(f->setLabel(ctx, "Paris"));
  EXPECT_EQ(f->GetLabel().length, 6u);  // the text and its terminating zero
  EXPECT_EQ(f->GetLabel().data[5], 0);
  ASSERT_TRUE(f->getLabel(ctx));
  EXPECT_STREQ(ctx->getStringResult(), "Paris");
  ASSERT_TRUE(f->setLabel(ctx, nullptr));
  EXPECT_EQ(f->GetLabel().length, 0u);
  ASSERT_TRUE(f->setRank(ctx, 7));
  ASSERT_TRUE(f->getRank(ctx));
  EXPECT_EQ(ctx->geti(ctx, 1001), 7u);  // the integer result
  ASSERT_TRUE(f->setNum(ctx, 0, 1.5));
  ASSERT_TRUE(f->getNum(ctx, 0));
  EXPECT_TRUE(std::isnan(ctx->getFloatingResult()));
  ASSERT_TRUE(f->setBin(ctx, 0, "ab", 2));
  ASSERT_TRUE(f->getBin(ctx, 0));
  EXPECT_STREQ(ctx->getStringResult(), "");
  core::static_buffer none;
  EXPECT_EQ(f->SetBin(0, none), 3);
  EXPECT_EQ(f->GetBin(0, none), 3);
  f->release();
  ctx->release();
}

}  // namespace
