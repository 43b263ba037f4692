// Feature column values: the feature's own value, the column's, the other
// kind and no column, as one table over a layer whose header has every
// column type; and the script setter that must not read past its text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "framework/core/global.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/vector.layer.h"
#include "quillmoor/localserver/test/tile.fixture.h"

using namespace VectorLayer;

namespace {

class FeatureColumns : public ::testing::Test {
 protected:
  void SetUp() override {
    // The object model the feature class lives in.
    s = servertest::MakeTileServer({{"load_priority", "none"}, {"post_priority", "none"}, {"network_disable", "true"}});
    VectorLayer::Initialize();
    LayerHeaderContent h;
    h.region = AABR<double>(0, 0, 1, 1);
    h.AddBinColumn("icon", "BM");          // 0: binary
    h.AddNumColumn("pop_est", 1397715000);  // 1: double
    float f = 1.5f;
    h.buffers.push_back(qm::string(reinterpret_cast<const char*>(&f), 4));
    h.columns.push_back(HeaderColumnRecord{1 | 2 << 1, h.AddText("area"), int32_t(h.buffers.size() - 2), -1});  // 2: float 1.5
    h.buffers.push_back("ab");  // too short for a double
    h.columns.push_back(HeaderColumnRecord{1 | 4 << 1, h.AddText("short"), int32_t(h.buffers.size() - 2), -1});  // 3
    h.columns.push_back(HeaderColumnRecord{1 | 5 << 1, h.AddText("other"), -1, -1});                              // 4
    h.AddFeatureColumn("iso_a3", 0);                                                                              // 5
    qm::string bytes = EncodeLayerHeader(h);
    ASSERT_TRUE(layer.SetupHeader(bytes.data(), bytes.size(), 1, 3));
    QMID id{};
    feature = layer.features.create(id);
    ASSERT_NE(feature, nullptr);
  }
  void TearDown() override {
    layer.Release();
    servertest::DestroyTileServer(s);
  }
  server::LocalServer* s = nullptr;
  Layer layer;
  Feature* feature = nullptr;
};

TEST_F(FeatureColumns, ResultCodesFollowOwnValueColumnKindAndIndex) {
  ASSERT_EQ(feature->SetBin(5, core::static_buffer{reinterpret_cast<unsigned char*>(const_cast<char*>("CHN")), 3, false}), 0);
  ASSERT_EQ(feature->SetNum(1, 7.0), 0);  // its own value over the column's
  struct Case {
    unsigned index;
    int num;
    double value;  // NaN: none
    int bin;
    const char* bytes;  // null: none
  } cases[] = {
      {0, 2, NAN, 1, "BM"},
      {1, 0, 7.0, 2, nullptr},
      {2, 1, 1.5, 2, nullptr},
      {3, 1, NAN, 2, nullptr},  // a value too short for its type is absent
      {4, 1, NAN, 2, nullptr},
      {5, 2, NAN, 0, "CHN"},
      {6, 3, NAN, 3, nullptr},
  };
  for (const Case& c : cases) {
    double out = 0;
    EXPECT_EQ(feature->GetNum(c.index, out), c.num) << c.index;
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(out)) << c.index;
    else
      EXPECT_EQ(out, c.value) << c.index;
    core::static_buffer b;
    EXPECT_EQ(feature->GetBin(c.index, b), c.bin) << c.index;
    if (c.bytes)
      EXPECT_STREQ(reinterpret_cast<const char*>(b.data), c.bytes) << c.index;
    else
      EXPECT_EQ(b.data, nullptr) << c.index;
  }
  EXPECT_EQ(feature->SetNum(0, 1.0), 2);
  EXPECT_EQ(feature->SetBin(2, core::static_buffer()), 2);
  EXPECT_EQ(feature->SetNum(6, 1.0), 3);
  double out = 0;
  EXPECT_EQ(feature->GetNum(1, out), 0);
  // Without a layer (a holder keeps the feature alive): no column at all.
  feature->inc_ref();
  layer.features.clear();
  EXPECT_EQ(feature->GetNum(2, out), 3);
  EXPECT_TRUE(std::isnan(out));
  EXPECT_EQ(feature->GetColumnIndex("pop_est"), -1);
  feature->dec_ref();
}

TEST_F(FeatureColumns, ScriptBytesAreCopiedNoFurtherThanTheirText) {
  EXPECT_EQ(feature->GetColumnIndex("iso_a3"), 5);
  // A length far past the text: only the text and its zero are taken.
  const char text[] = "FRA";
  feature->setBin(nullptr, 5, text, 4096);
  core::static_buffer b;
  ASSERT_EQ(feature->GetBin(5, b), 0);
  EXPECT_EQ(b.length, 4u);
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data), "FRA");
  feature->setBin(nullptr, 5, text, 2);
  ASSERT_EQ(feature->GetBin(5, b), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data), "FR");
}

}  // namespace
