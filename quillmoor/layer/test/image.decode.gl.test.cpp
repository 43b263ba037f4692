// JPEG label pictures decoded by the real local server on its own threads,
// and what may happen to the label before the decode ends: the texture
// entry recycled, the label slot given to another feature, the part array
// grown by another filter, the feature refilled or let go. The completion
// must write only into the part that asked, and the decode must read only
// bytes the request owns (ASan and TSan watch).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "framework/image/image.h"
#include "framework/image/test/image.fixtures.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/filters/image.loader.h"
#include "quillmoor/layer/filters/label.filter.image.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/vector.layer.h"
#include "quillmoor/localserver/localserver.h"
#include "quillmoor/localserver/test/tile.fixture.h"

// Freed blocks are scribbled over, so a decode of bytes freed under it fails
// visibly even where the decoder itself is not instrumented.
extern "C" const char* __asan_default_options() { return "max_free_fill_size=1048576:free_fill_byte=90"; }

namespace {

using VectorLayer::Feature;
using VectorLayer::LabelStyle;

QMID Id(unsigned n) {
  QMID id{};
  std::memcpy(id.bytes, &n, sizeof n);
  return id;
}

class ImageDecodes : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    VectorLayer::Initialize();
    mkdir((dir.path() + "/cache").c_str(), 0755);
    // The server's own loading thread decodes; the main step delivers.
    server = servertest::MakeTileServer({{"network_disable", "true"}, {"local_cache", dir.path() + "/cache"}});
    // A photograph encoded by an independent tool.
    jpeg = imagetest::ReadFixture("photo.jpg");
    ASSERT_FALSE(jpeg.empty());
    image::Image decoded;
    ASSERT_TRUE(decoded.Load(jpeg.data(), unsigned(jpeg.size()), image::Image::kJPEG));
    width = int(decoded.GetImageInfo().width);
    height = int(decoded.GetImageInfo().height);
    photos = std::make_unique<LabelFilter::Image>();  // JPEG from column 0
    layer.AddLabelFilter(photos.get());
  }
  void TearDown() override {
    layer.Release();
    other.Release();
    servertest::DestroyTileServer(server);
  }

  Feature* Photo(unsigned n, const std::string& bytes) {
    Feature* f = layer.AddFeature(Id(n));
    f->SetValue(0, bytes.data(), uint32_t(bytes.size()));
    return f;
  }
  static VectorLayer::XLabel* Part(Feature* f, size_t i = 0) {
    VectorLayer::AXLabel* label = f->GetFeatureLabel().get();
    return label && i < label->parts.size() ? &label->parts[i] : nullptr;
  }
  static bool Pending(Feature* f, size_t i = 0) {
    VectorLayer::XLabel* part = Part(f, i);
    return !part || (part->style.flags & LabelStyle::kPending) != 0;
  }
  bool DecodesEnd() {
    return servertest::PumpUntil(server, [] { return VectorLayer::LabelImagesInFlight() == 0; });
  }

  filetest::TempDir dir;
  server::LocalServer* server = nullptr;
  std::string jpeg;
  int width = 0, height = 0;
  std::unique_ptr<LabelFilter::Image> photos;
  LabelFilter::Image pictureless, icons;  // outlive the layers' references
  VectorLayer::Layer layer, other;
};

TEST_F(ImageDecodes, PendingUntilTheDecodeEndsAndForGoodWhenItFails) {
  Feature* good = Photo(1, jpeg);
  std::string damaged = jpeg;
  for (size_t i = 200; i < damaged.size(); ++i) damaged[i] = char(0x5a);
  Feature* bad = Photo(2, damaged.substr(0, 400));
  EXPECT_FALSE(good->UpdateFeatureLabel());
  EXPECT_FALSE(bad->UpdateFeatureLabel());
  EXPECT_TRUE(Pending(good));
  EXPECT_EQ(VectorLayer::LabelImagesInFlight(), 2u);
  VectorLayer::TakeLabelImageCompleted();
  ASSERT_TRUE(DecodesEnd());
  EXPECT_TRUE(VectorLayer::TakeLabelImageCompleted());  // a frame is wanted
  EXPECT_FALSE(VectorLayer::TakeLabelImageCompleted());
  EXPECT_FALSE(Pending(good));
  ITextureObject* texture = Part(good)->texture.get();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetInternalSize().x, width);
  EXPECT_EQ(texture->GetInternalSize().y, height);
  EXPECT_TRUE(good->UpdateFeatureLabel());
  EXPECT_TRUE(Pending(bad));
  EXPECT_FALSE(bad->UpdateFeatureLabel());
  EXPECT_EQ(gltest::DrainGlErrors(), "");
}

TEST_F(ImageDecodes, ARecycledTextureEntryIsNotFilled) {
  Feature* f = Photo(1, jpeg);
  f->UpdateFeatureLabel();
  ITextureObject* texture = Part(f)->texture.get();
  ASSERT_NE(texture, nullptr);
  for (int i = 0; i < 40; ++i) global::gl->m_label_textures->create("other" + std::to_string(i));
  ASSERT_EQ(Part(f)->texture.get(), nullptr);
  ASSERT_TRUE(DecodesEnd());
  EXPECT_TRUE(Pending(f));
  EXPECT_NE(texture->GetInternalSize().x, width);  // the entry's new owner's texture is untouched
}

TEST_F(ImageDecodes, ASlotGivenToAnotherFeatureIsNotWrittenTo) {
  Feature* f = Photo(1, jpeg);
  f->UpdateFeatureLabel();
  // Another layer's features, each pending for good (no picture), take
  // every slot, the photo's among them.
  other.AddLabelFilter(&pictureless);
  std::vector<Feature*> takers;
  for (unsigned i = 0; i < VectorLayer::Layer::kLabelSlots; ++i) {
    takers.push_back(other.AddFeature(Id(100 + i)));
    takers.back()->UpdateFeatureLabel();
  }
  ASSERT_EQ(f->GetFeatureLabel().get(), nullptr);
  ASSERT_TRUE(DecodesEnd());
  for (Feature* t : takers) EXPECT_TRUE(Pending(t));
}

TEST_F(ImageDecodes, PartsGrownByAnotherFilterBeforeTheDecode) {
  Feature* f = Photo(1, jpeg);
  f->UpdateFeatureLabel();
  // The layer gets another label filter: the feature's part array grows
  // (and moves) before the decode ends.
  icons.setURL(nullptr, imagetest::FixturePath("rgb24.bmp").c_str());
  layer.AddLabelFilter(&icons);
  for (int i = 0; i < 5; ++i) layer.AddLabelFilter(&icons);
  f->UpdateFeatureLabel();
  ASSERT_EQ(f->GetFeatureLabel().get()->parts.size(), 7u);
  ASSERT_TRUE(DecodesEnd());
  EXPECT_FALSE(Pending(f, 0));
  EXPECT_TRUE(f->UpdateFeatureLabel());
}

TEST_F(ImageDecodes, TheFeatureRefilledOrLetGoBeforeTheDecode) {
  // Paused, the server holds the requests until the features changed.
  server->SetPause(true);
  Feature* refilled = Photo(1, jpeg);
  refilled->UpdateFeatureLabel();
  refilled->SetValue(0, "x", 1);  // the old block freed (and scribbled over)
  other.AddLabelFilter(photos.get());
  Feature* dropped = other.AddFeature(Id(2));
  dropped->SetValue(0, jpeg.data(), uint32_t(jpeg.size()));
  dropped->UpdateFeatureLabel();
  other.Release();  // the feature and its bytes let go
  server->SetPause(false);
  ASSERT_TRUE(DecodesEnd());
  // The decode read its own copy of the picture.
  EXPECT_FALSE(Pending(refilled));
  ASSERT_NE(Part(refilled)->texture.get(), nullptr);
  EXPECT_EQ(Part(refilled)->texture.get()->GetInternalSize().x, width);
  EXPECT_EQ(gltest::DrainGlErrors(), "");
}

}  // namespace
