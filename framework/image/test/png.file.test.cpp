// Writing PNG files: read back top row first, and a failed write leaves the
// file that was there before and no partial or temporary file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/image/png.file.h"

namespace {

std::vector<unsigned char> Rows(int width, int height, unsigned char seed) {
  std::vector<unsigned char> rgba(size_t(width) * height * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<unsigned char>(seed + i * 7);
  return rgba;
}

TEST(PngFile, AFailedWriteKeepsTheOlderFile) {
  filetest::TempDir dir;
  const std::string path = dir / "frame.png";
  const std::vector<unsigned char> first = Rows(3, 2, 1);
  ASSERT_EQ(qmWritePng(path.c_str(), 3, 2, first.data()), 1);

  // Wider than libpng writes: it fails after the target's name was taken.
  const int too_wide = 2000000;
  const std::vector<unsigned char> wide(size_t(too_wide) * 4, 0x55);
  EXPECT_EQ(qmWritePng(path.c_str(), too_wide, 1, wide.data()), 0);

  int width = 0, height = 0;
  unsigned char* rgba = nullptr;
  char error[200];
  ASSERT_EQ(qmReadPng(path.c_str(), &width, &height, &rgba, error, sizeof error), 1) << error;
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  // Given bottom row first, read top row first.
  EXPECT_EQ(0, memcmp(rgba, first.data() + 12, 12));
  EXPECT_EQ(0, memcmp(rgba + 12, first.data(), 12));
  free(rgba);
  unsigned files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "frame.png");
  }
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::others_read);
}

}  // namespace

// A character device as the target (reached through a link to /dev/null, so
// a fault replaces the link, not the device) is written in place.
namespace {
TEST(PngFile, ACharacterDeviceIsWrittenInPlaceNotReplaced) {
  filetest::TempDir dir;
  const std::string sink = dir / "sink.png";
  std::filesystem::create_symlink("/dev/null", sink);
  const std::vector<unsigned char> picture = Rows(3, 2, 1);
  EXPECT_EQ(qmWritePng(sink.c_str(), 3, 2, picture.data()), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(sink));
  EXPECT_TRUE(std::filesystem::is_character_file(sink));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}
}  // namespace
