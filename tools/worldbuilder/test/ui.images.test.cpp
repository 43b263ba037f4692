// The application's screen images as the world builder writes them: the six
// toolbar icons and the about screen, read back through the PNG reader the
// screens use, with the credits the about screen lists taken from the real
// CREDITS file, and the same bytes on every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/core/test/file.fixtures.h"
#include "framework/image/png.file.h"
#include "tools/worldbuilder/ui.images.h"

namespace {

std::string Credits() {
  std::ifstream in(QM_CREDITS_FILE, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const world::AboutFonts kFonts = {QM_ABOUT_FONT_REGULAR, QM_ABOUT_FONT_BOLD};

struct Picture {
  int width = 0, height = 0;
  unsigned char* rgba = nullptr;
  ~Picture() { std::free(rgba); }
  const unsigned char* At(int x, int y) const { return rgba + (size_t(y) * width + x) * 4; }
};

void Read(const std::string& path, Picture& p) {
  char error[256] = "";
  ASSERT_TRUE(qmReadPng(path.c_str(), &p.width, &p.height, &p.rgba, error, sizeof error)) << path << ": " << error;
}

TEST(UiImages, IconsAndTheAboutScreenAreWrittenAsTheScreensReadThem) {
  filetest::TempDir bundle, again;
  ASSERT_TRUE(world::WriteUiImages(bundle.path(), Credits(), kFonts, "0.1"));
  ASSERT_TRUE(world::WriteUiImages(again.path(), Credits(), kFonts, "0.1"));
  for (const std::string& name : std::vector<std::string>{"locate", "locate-disabled", "view-down",
                                                          "view-down-disabled", "view-right", "info", "About"}) {
    const std::string file = "/media/images/UI/" + name + ".png";
    Picture p;
    Read(bundle.path() + file, p);
    const bool about = name == "About";
    EXPECT_EQ(p.width, about ? 320 : 28) << name;
    EXPECT_EQ(p.height, about ? 460 : 28) << name;
    EXPECT_EQ(filetest::ReadFile(bundle.path() + file), filetest::ReadFile(again.path() + file)) << name;
    if (about) continue;
    // Clear corners; the centre column holds the drawing, white when
    // enabled, grey when disabled.
    EXPECT_EQ(p.At(0, 0)[3], 0) << name;
    int brightest = 0, drawn = 0;
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 28; ++x)
        if (p.At(x, y)[3] == 255) ++drawn, brightest = std::max<int>(brightest, p.At(x, y)[0]);
    EXPECT_GT(drawn, 60) << name;
    EXPECT_EQ(brightest, name.find("disabled") == std::string::npos ? 255 : 130) << name;
  }
}

TEST(UiImages, TheAboutScreenListsTheWorldsCreditsNotTheTestData) {
  std::string titles;
  for (const world::CreditEntry& e : world::ScreenCredits(Credits())) titles += e.title + "|";
  EXPECT_EQ(titles,
            "Imagery|Imagery of the fuller world|Elevation|Borders and cities|Fonts|Receiver log|Time-zone places|");
  const std::vector<world::CreditEntry> entries = world::ScreenCredits(Credits());
  ASSERT_FALSE(entries.empty());
  EXPECT_NE(entries[0].text.find("Credit: NASA"), std::string::npos) << entries[0].text;
  // Folders inside the packages are left out.
  for (const world::CreditEntry& e : entries) EXPECT_EQ(e.text.find("usr/share"), std::string::npos) << e.text;
  image::Image unmade;
  EXPECT_FALSE(world::MakeAboutImage(Credits(), {"/nonexistent.ttf", "/nonexistent.ttf"}, "0.1", unmade));
  // Every credit is drawn or the world is not made: credits longer than the
  // screen holds are refused, never cut off at its bottom edge.
  image::Image about;
  EXPECT_TRUE(world::MakeAboutImage(Credits(), kFonts, "0.1", about));
  std::string longer = Credits();
  for (int i = 0; i < 8; ++i)
    longer += "\nSource " + std::to_string(i) +
              ": a package whose notice runs over a few lines of the screen,\n"
              "  as a longer licence summary would, and then a few words more.\n";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(world::MakeAboutImage(longer, kFonts, "0.1", about));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("do not fit the 320x460 about screen"), std::string::npos);
}

}  // namespace
