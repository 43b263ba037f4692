// The projector record: the overlay region in normalised viewport
// coordinates, and the source texture's references.
#include "quillmoor/client/planet/projector.h"

#include <gtest/gtest.h>

#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "framework/image/image.h"
#include "interfaces/framework/texture.h"

namespace {

class ProjectorOnDevice : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
  }
  // A 2 x 2 image file the texture component can load.
  std::string ImageFile(const char* name) {
    image::Image picture;
    picture.Create(image::ImageInfo(2, 2, 1, 3, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb));
    const std::string path = dir / name;
    EXPECT_TRUE(picture.Save(path.c_str()));
    return path;
  }
  filetest::TempDir dir;
};

TEST_F(ProjectorOnDevice, TheRegionIsStoredRelativeToTheViewportNeitherClampedNorReordered) {
  const struct {
    AABR<int> viewport;
    AABR<double> region;
    float corners[4][2];
  } cases[] = {
      {{0, 0, 1024, 768}, {0, 0, 1024, 768}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
      {{0, 0, 1024, 768}, {512, 384, 1024, 768}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      // Relative to the viewport's own origin, not shifted by its position.
      {{100, 50, 300, 150}, {0, 0, 200, 100}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
      // Beyond the viewport: beyond [-1, 1]; second corner first: kept so.
      {{0, 0, 100, 100}, {150, 75, -50, 25}, {{2, 0.5f}, {-2, 0.5f}, {-2, -0.5f}, {2, -0.5f}}},
  };
  for (const auto& c : cases) {
    gl->m_viewport->SetWindow(c.viewport);
    Projector p;
    p.SetOverlayRegion(c.region);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(p.m_region[i].x, c.corners[i][0]) << "corner " << i;
      EXPECT_FLOAT_EQ(p.m_region[i].y, c.corners[i][1]) << "corner " << i;
    }
    EXPECT_EQ(p.m_flags, 0u);
  }
}

TEST_F(ProjectorOnDevice, FlagsAndBlendingFactorChangeNothingElse) {
  Projector p;
  EXPECT_FALSE(p.Enabled());
  p.SetEnabled(true);
  p.SetOverlay(true);
  p.SetBlendingFactor(0.3);
  EXPECT_EQ(p.m_flags, Projector::kEnabled | Projector::kOverlay);
  EXPECT_FLOAT_EQ(p.m_blending_factor, 0.3f);
  EXPECT_FALSE(p.OverlayActive()) << "the overlay flag without a source draws fog and halo as usual";
  p.SetEnabled(false);
  EXPECT_EQ(p.m_flags, Projector::kOverlay);
}

TEST_F(ProjectorOnDevice, TheSourceHoldsOneReferenceAndAnUnknownNameLeavesNone) {
  const std::string first = ImageFile("first.bmp"), second = ImageFile("second.bmp");
  Projector p;
  p.SetOverlay(true);
  p.SetSource(first.c_str());
  ITextureObject* texture = p.m_source;
  ASSERT_NE(texture, nullptr);
  EXPECT_TRUE(p.OverlayActive());
  const int held = texture->refcount;

  p.SetSource(nullptr);
  p.SetSource("");
  EXPECT_EQ(p.m_source, texture) << "a null or empty name keeps the source";
  // The same name again: the same texture, and the reference the manager
  // handed out for the call is given back.
  p.SetSource(first.c_str());
  EXPECT_EQ(p.m_source, texture);
  EXPECT_EQ(texture->refcount, held);

  // Another texture: the first is given back.
  texture->Attach();  // a reference of our own, to watch the count
  p.SetSource(second.c_str());
  EXPECT_NE(p.m_source, texture);
  EXPECT_EQ(texture->refcount, held);

  // A name no image is found for: the old source released, the overlay off.
  filetest::CaptureLog();
  ITextureObject* previous = p.m_source;
  previous->Attach();
  const int previous_held = previous->refcount;
  p.SetSource((dir / "no/such/image").c_str());
  EXPECT_EQ(previous->refcount, previous_held - 1);
  EXPECT_FALSE(p.OverlayActive());
  previous->Release();
  texture->Release();
  p.ReleaseSource();
  EXPECT_EQ(p.m_source, nullptr);
}

}  // namespace
