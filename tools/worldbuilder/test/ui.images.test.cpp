// The application's screen images as the world builder writes them: the six
// toolbar icons and the about screen, read back through the PNG reader the
// screens use, with the sources the about screen lists taken from the real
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
  ASSERT_TRUE(world::WriteUiImages(bundle.path(), Credits(), kFonts, "1.0.0000 Beta"));
  ASSERT_TRUE(world::WriteUiImages(again.path(), Credits(), kFonts, "1.0.0000 Beta"));
  for (const std::string& name : std::vector<std::string>{"locate", "locate-disabled", "view-down",
                                                          "view-down-disabled", "view-right", "info", "About"}) {
    const std::string file = "/media/images/UI/" + name + ".png";
    Picture p;
    Read(bundle.path() + file, p);
    const bool about = name == "About";
    EXPECT_EQ(p.width, about ? world::kAboutWidth : 28) << name;
    EXPECT_EQ(p.height, about ? world::kAboutHeight : 28) << name;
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

// One line a source from the credits' summary block, and a refusal rather
// than a screen that cuts or squeezes what it cannot hold.
TEST(UiImages, TheAboutScreenListsOneLineASourceOrIsNotMade) {
  std::string whats;
  for (const world::SourceLine& l : world::AboutSources(Credits())) {
    whats += l.what + "|";
    EXPECT_EQ(l.rest.find(" ."), std::string::npos) << l.rest;
    EXPECT_NE(l.rest.find(", "), std::string::npos) << "no origin and licence in \"" << l.rest << "\"";
  }
  EXPECT_EQ(whats, "Imagery:|Fuller world:|Elevation:|Borders, cities:|Fonts:|Receiver log:|Time zones:|");
  image::Image about;
  ASSERT_TRUE(world::MakeAboutImage(Credits(), kFonts, "1.0.0000 Beta", about));

  const std::string block = "In short:\n  Imagery: NASA, public domain\n";
  std::string many = "In short:\n";
  for (int i = 0; i < 30; ++i) many += "  Source " + std::to_string(i) + ": somewhere, some licence\n";
  struct Case {
    const char* what;
    std::string credits;
    world::AboutFonts fonts;
    const char* message;
  } cases[] = {
      {"fonts", Credits(), {"/nonexistent.ttf", "/nonexistent.ttf"}, "cannot be opened"},
      {"no summary", "Imagery: earth.jpg\n  NASA.\n", kFonts, "no \"In short\" block"},
      {"a line too wide",
       block + "  Imagery: a source whose origin and licence run far beyond one line of the screen\n", kFonts,
       "is wider than"},
      {"too many sources", many, kFonts, "do not fit the 320x416 about screen"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(world::MakeAboutImage(c.credits, c.fonts, "1.0.0000 Beta", about)) << c.what;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": " << said;
  }
  EXPECT_TRUE(world::MakeAboutImage(block, kFonts, "1.0.0000 Beta", about));
}

}  // namespace
