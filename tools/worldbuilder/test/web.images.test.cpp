// The web view's bundle files: the four arrows (the right one the left one
// mirrored, the inactive ones grey where the active ones are white) and the
// style sheet written as data/app/page.css holds it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "framework/core/test/file.fixtures.h"
#include "tools/worldbuilder/web.images.h"

namespace {

// Texel (x, row) of a BGRA image as B, G, R, A.
const unsigned char* At(const image::Image& image, unsigned x, unsigned row) { return image.Map(row) + x * 4; }

TEST(WebViewImages, TheArrowsMirrorEachOtherAndTheInactiveOnesAreGrey) {
  image::Image left, right, left_off, right_off, unknown;
  ASSERT_TRUE(world::MakeWebViewImage("arrow_left", left));
  ASSERT_TRUE(world::MakeWebViewImage("arrow_right", right));
  ASSERT_TRUE(world::MakeWebViewImage("arrow_left_disabled", left_off));
  ASSERT_TRUE(world::MakeWebViewImage("arrow_right_disabled", right_off));
  EXPECT_FALSE(world::MakeWebViewImage("arrow_up", unknown));
  EXPECT_FALSE(world::MakeWebViewImage("arrow_left_disabled_disabled", unknown));
  const unsigned n = left.GetImageInfo().width;
  ASSERT_EQ(n, 28u);
  int covered = 0;
  for (unsigned row = 0; row < n; ++row) {
    for (unsigned x = 0; x < n; ++x) {
      const unsigned char* l = At(left, x, row);
      EXPECT_EQ(l[3], At(right, n - 1 - x, row)[3]) << x << "," << row;
      EXPECT_EQ(l[3], At(left_off, x, row)[3]) << x << "," << row;
      EXPECT_EQ(At(right_off, x, row)[3], At(right, x, row)[3]) << x << "," << row;
      if (l[3] == 255) {
        ++covered;
        EXPECT_EQ(l[2], 255);
        EXPECT_LT(At(left_off, x, row)[2], 160);
      }
    }
  }
  EXPECT_GT(covered, 100);  // a solid arrow, not a hairline
}

TEST(WebViewImages, TheBundleGetsTheArrowsAndTheStylesheet) {
  filetest::TempDir dir;
  ASSERT_TRUE(world::WriteWebViewFiles(dir.path()));
  for (const std::string& name : world::WebViewImageNames())
    EXPECT_FALSE(filetest::ReadFile(dir / ("media/images/UI/" + name + ".png")).empty()) << name;
  std::ifstream source(QM_PAGE_CSS_FILE, std::ios::binary);
  std::ostringstream text;
  text << source.rdbuf();
  ASSERT_GT(text.str().size(), 1000u);
  EXPECT_EQ(filetest::ReadFile(dir / "media/page.css"), text.str());
}

}  // namespace
