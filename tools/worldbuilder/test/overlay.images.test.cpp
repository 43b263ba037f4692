// The overlay's images as the client reads them: written into a bundle,
// decoded by name through the image library, with their shapes where the
// overlay's picking and drawing expect them, and the same bytes every time.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/test/file.fixtures.h"
#include "tools/worldbuilder/overlay.images.h"

namespace {

struct Texel {
  int r, g, b, a;
};

class OverlayImages : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(world::WriteOverlayImages(bundle.path())); }
  void Read(const std::string& name, image::Image& decoded) {
    ASSERT_TRUE(decoded.Load((bundle / ("media/images/UI/" + name)).c_str())) << name;
  }
  // (x, y) in the image's own frame: y up, as the rose is described. The
  // decoder puts a BMP's top row first.
  static Texel At(image::Image& image, unsigned x, unsigned y) {
    const unsigned char* t = image.Map(image.GetImageInfo().height - 1 - y) + x * 4;
    return {t[2], t[1], t[0], t[3]};
  }
  // The rose's units of a texel centre: the centre at 0, the edge at 1.
  static void RoseUnits(unsigned x, unsigned y, double& u, double& v) {
    u = (x + 0.5) / 64.0 - 1.0;
    v = (y + 0.5) / 64.0 - 1.0;
  }
  static int Quarter(double u, double v) {
    if (u + v > 0) return v > u ? 0 : 3;
    return v > u ? 1 : 2;
  }
  static bool Amber(const Texel& t) { return t.a > 100 && t.r > 150 && t.g > 110 && t.b < 90; }
  static bool Red(const Texel& t) { return t.a > 100 && t.r > 180 && t.g < 80 && t.b < 80; }
  static bool White(const Texel& t) { return t.a > 200 && t.r > 240 && t.g > 240 && t.b > 240; }

  filetest::TempDir bundle;
};

TEST_F(OverlayImages, SizesAndTransparentCorners) {
  ASSERT_EQ(world::OverlayImageNames().size(), 25u);
  for (const std::string& name : world::OverlayImageNames()) {
    image::Image image;
    Read(name, image);
    const image::ImageInfo& info = image.GetImageInfo();
    const unsigned size = name.compare(0, 7, "compass") == 0  ? 128
                          : name.compare(0, 6, "panner") == 0 ? 64
                          : name == "zooming_icon"           ? 16
                                                             : 32;
    ASSERT_EQ(info.width, size) << name;
    ASSERT_EQ(info.height, size) << name;
    ASSERT_EQ(info.channels, 4u) << name;
    if (name == "zooming_icon") continue;  // the bracket runs into its corners
    const unsigned last = size - 1;
    // A slider bar's band reaches the left and right edges, not the corners.
    for (auto c : {std::make_pair(0u, 0u), std::make_pair(last, 0u), std::make_pair(0u, last),
                   std::make_pair(last, last)})
      EXPECT_EQ(At(image, c.first, c.second).a, 0) << name << " at " << c.first << ", " << c.second;
  }
}

TEST_F(OverlayImages, RoseRingMarksAndLitQuarters) {
  for (int i = 0; i <= 5; ++i) {
    const std::string name = "compass_" + std::to_string(i);
    image::Image rose;
    Read(name, rose);
    int amber[4] = {0, 0, 0, 0}, red = 0, red_outside_top = 0;
    for (unsigned y = 0; y < 128; ++y)
      for (unsigned x = 0; x < 128; ++x) {
        double u, v;
        RoseUnits(x, y, u, v);
        const double r = std::sqrt(u * u + v * v);
        const Texel t = At(rose, x, y);
        // Transparent inside the panner's disc and outside the rose (one
        // texel of slack for the smoothed edges).
        if (r < 0.5 - 1.0 / 64 || r > 1.0 + 1.0 / 64) {
          EXPECT_EQ(t.a, 0) << name << " at " << x << ", " << y;
          continue;
        }
        if (Amber(t)) ++amber[Quarter(u, v)];
        if (Red(t)) {
          ++red;
          if (Quarter(u, v) != 0 || v <= 0) ++red_outside_top;
        }
      }
    EXPECT_GT(red, 50) << name;
    EXPECT_EQ(red_outside_top, 0) << name << ": the north mark is not at the top";
    for (int q = 0; q < 4; ++q) {
      if (q == i)
        EXPECT_GT(amber[q], 1000) << name << " quarter " << q;
      else
        EXPECT_EQ(amber[q], 0) << name << " quarter " << q;
    }
  }
  // The idle rose is the bright one at 60 % of its alpha.
  image::Image idle, bright;
  Read("compass_4", idle);
  Read("compass_5", bright);
  for (unsigned y = 0; y < 128; y += 3)
    for (unsigned x = 0; x < 128; x += 3) {
      const Texel a = At(idle, x, y), b = At(bright, x, y);
      EXPECT_NEAR(a.a, std::lround(b.a * 0.6), 1) << x << ", " << y;
    }
}

// On screen the pitch bar is turned by a quarter turn: its end button's
// arrow must point along the image's +s, the start button's along -s.
TEST_F(OverlayImages, PitchArrowsPointAlongTheBar) {
  struct Case {
    const char* name;
    int sign;  // +1: the tip at large x
  } cases[] = {{"slider_pitch_1_0", 1}, {"slider_pitch_1_1", 1}, {"slider_pitch_0_0", -1}, {"slider_pitch_0_1", -1}};
  for (const Case& c : cases) {
    image::Image button;
    Read(c.name, button);
    int column[32] = {};
    for (unsigned y = 0; y < 32; ++y)
      for (unsigned x = 0; x < 32; ++x)
        if (White(At(button, x, y))) ++column[x];
    const int wide = c.sign > 0 ? column[12] : column[19];
    const int tip = c.sign > 0 ? column[20] : column[11];
    EXPECT_GT(wide, 3 * tip) << c.name;
    EXPECT_GT(tip, 0) << c.name;
  }
}

TEST_F(OverlayImages, SameBytesOnEveryBuild) {
  std::vector<std::string> first;
  for (const std::string& name : world::OverlayImageNames())
    first.push_back(filetest::ReadFile(bundle / ("media/images/UI/" + name + ".bmp")));
  filetest::TempDir again;
  ASSERT_TRUE(world::WriteOverlayImages(again.path()));
  for (size_t i = 0; i < first.size(); ++i) {
    const std::string& name = world::OverlayImageNames()[i];
    EXPECT_EQ(filetest::ReadFile(again / ("media/images/UI/" + name + ".bmp")), first[i]) << name;
    EXPECT_EQ(first[i].substr(0, 2), "BM") << name;
    EXPECT_EQ(first[i][28], 32) << name;  // 32 bits a texel: alpha kept
  }
  image::Image unknown;
  EXPECT_FALSE(world::MakeOverlayImage("compass_6", unknown));
  EXPECT_FALSE(world::MakeOverlayImage("slider_zoom_4_0", unknown));
}

}  // namespace
