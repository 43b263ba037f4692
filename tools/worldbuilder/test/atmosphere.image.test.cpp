// The atmosphere gradient: its shape along s, identical rows, the same bytes
// on every run, and the file the client loads, read back through the
// system's own BMP decoder.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/core/test/file.fixtures.h"
#include "tools/worldbuilder/atmosphere.image.h"

namespace {

// Red, green, blue of texel i of a BGRA row.
struct Rgb {
  int r, g, b;
};
Rgb TexelAt(const image::Image& image, unsigned row, unsigned i) {
  const unsigned char* t = image.Map(row) + i * 4;
  return {t[2], t[1], t[0]};
}

unsigned TexelOf(double s) { return unsigned(s * world::kAtmosphereWidth); }

TEST(AtmosphereImage, GlowsPaleBlueAtTheSilhouetteAndIsDarkAtTheRimAndOverTheDisc) {
  image::Image atmosphere;
  ASSERT_TRUE(world::MakeAtmosphereImage(atmosphere));
  const image::ImageInfo& info = atmosphere.GetImageInfo();
  EXPECT_EQ(info.width, 256u);
  EXPECT_EQ(info.height, 4u);
  EXPECT_EQ(info.channels, 4u);

  // The rim starts dark; the peak at the silhouette (s ~ 0.09) is the pale blue.
  EXPECT_LE(TexelAt(atmosphere, 0, 0).b, 20);
  const Rgb peak = TexelAt(atmosphere, 0, TexelOf(0.0898));
  EXPECT_NEAR(peak.r, 0.35 * 255, 8);
  EXPECT_NEAR(peak.g, 0.55 * 255, 12);
  EXPECT_NEAR(peak.b, 255, 20);
  // Rising all the way to the peak, falling after it, black from 0.15 inwards.
  int previous = -1;
  for (unsigned i = 0; i <= TexelOf(world::kAtmospherePeak) - 1; ++i) {
    EXPECT_GT(TexelAt(atmosphere, 0, i).b, previous) << "texel " << i;
    previous = TexelAt(atmosphere, 0, i).b;
  }
  for (unsigned i = TexelOf(world::kAtmospherePeak) + 1; i < TexelOf(world::kAtmosphereEnd); ++i)
    EXPECT_LT(TexelAt(atmosphere, 0, i).b, TexelAt(atmosphere, 0, i - 1).b) << "texel " << i;
  for (unsigned i = TexelOf(world::kAtmosphereEnd); i < 256; ++i) {
    const Rgb t = TexelAt(atmosphere, 0, i);
    EXPECT_EQ(t.r + t.g + t.b, 0) << "texel " << i << " tints the disc";
  }
  // Every row alike, alpha opaque.
  for (unsigned row = 1; row < 4; ++row)
    EXPECT_EQ(std::memcmp(atmosphere.Map(row), atmosphere.Map(0), 256 * 4), 0) << "row " << row;
  for (unsigned i = 0; i < 256; ++i) EXPECT_EQ(atmosphere.Map(0)[i * 4 + 3], 255);
}

TEST(AtmosphereImage, TheBundleFileDecodesToTheSameTexelsEveryTime) {
  filetest::TempDir bundle;
  ASSERT_TRUE(world::WriteAtmosphereImage(bundle.path()));
  const std::string path = bundle / "media/images/Earth/atmo.bmp";
  const std::string first = filetest::ReadFile(path);
  ASSERT_EQ(first.size(), 54u + 256 * 4 * 4);  // 32-bit BMP, the 54-byte header and no palette
  EXPECT_EQ(first.substr(0, 2), "BM");
  EXPECT_EQ(first[28], 32);  // bits per pixel

  // Found by name without extension, as the texture resource asks for it.
  image::Image decoded, made;
  ASSERT_TRUE(decoded.Load((bundle / "media/images/Earth/atmo").c_str()));
  ASSERT_TRUE(world::MakeAtmosphereImage(made));
  ASSERT_EQ(decoded.GetImageInfo().width, 256u);
  ASSERT_EQ(decoded.GetImageInfo().channels, 4u);
  for (unsigned row = 0; row < 4; ++row) EXPECT_EQ(std::memcmp(decoded.Map(row), made.Map(row), 256 * 4), 0);

  ASSERT_TRUE(world::WriteAtmosphereImage(bundle.path()));
  EXPECT_EQ(filetest::ReadFile(path), first);
}

}  // namespace
