// DDS headers: real DXT1/DXT5 files from ImageMagick, hand-built cube maps
// and hostile headers.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/core/test/file.fixtures.h"
#include "framework/image/image.h"
#include "framework/image/test/image.fixtures.h"

using image::Image;
using image::ImageInfo;

namespace {

// Only the fields passed in are set; the rest, the header's own size field included, stays zero.
// Offsets read 4 + n because the header proper starts after the four-byte magic. The default caps1
// marks a plain texture, 0x1008 adds the complex flag, and caps2 0xFE00 is the cube map bit 0x200
// with the six face bits 0xFC00. fourcc must hold at least four characters.
std::string Header(uint32_t width, uint32_t height, const char* fourcc, uint32_t caps1 = 0x1000,
                   uint32_t caps2 = 0) {
  std::string h(128, '\0');
  std::memcpy(&h[0], "DDS ", 4);
  std::memcpy(&h[4 + 8], &height, 4);
  std::memcpy(&h[4 + 12], &width, 4);
  std::memcpy(&h[4 + 80], fourcc, 4);
  std::memcpy(&h[4 + 104], &caps1, 4);
  std::memcpy(&h[4 + 108], &caps2, 4);
  return h;
}

TEST(DdsTest, ReadsTheFirstLevelOfRealDxtFiles) {
  const struct {
    const char* name;
    uint32_t special;
    // 64 x 64 pixels are 16 x 16 = 256 blocks: 2048 bytes at 8 a block for DXT1, 4096 at 16 for
    // DXT5.
    uint64_t size;
  } cases[] = {{"dxt1.dds", ImageInfo::kDxt1, 2048}, {"dxt5.dds", ImageInfo::kDxt5, 4096}};
  for (const auto& c : cases) {
    std::string bytes = imagetest::ReadFixture(c.name);
    Image image;
    ASSERT_TRUE(image.LoadDDS(bytes.data(), static_cast<unsigned>(bytes.size()))) << c.name;
    EXPECT_EQ(image.GetImageInfo(), ImageInfo(64, 64, 1, 1, 1, ImageInfo::kNone, c.special)) << c.name;
    ASSERT_EQ(image.GetImageInfo().GetDataSize(), c.size) << c.name;
    // The size asserted above bounds this comparison, which starts right after the 128 bytes of
    // magic and header.
    EXPECT_EQ(std::memcmp(image.GetData(), bytes.data() + 128, c.size), 0) << c.name;
  }
}

TEST(DdsTest, SizesByFourCcAndCubeFlags) {
  const struct {
    std::string header;
    uint32_t depth, special;
    // 256 x 256 in DXT1 is 64 x 64 blocks of 8 bytes, 32768, and a full cube map holds six of
    // those. With ATI2 the load still succeeds, but as kRgb with no data.
    uint64_t size;
  } cases[] = {
      {Header(256, 256, "DXT1"), 1, ImageInfo::kDxt1, 32768},
      {Header(256, 256, "DXT1", 0x1008, 0xFE00), 6, ImageInfo::kDxt1, 6 * 32768},
      {Header(256, 256, "DXT1", 0x1000, 0xFE00), 1, ImageInfo::kDxt1, 32768},  // faces without the complex flag
      {Header(64, 64, "DXT3"), 1, ImageInfo::kDxt3, 4096},
      {Header(64, 64, "ATI2"), 1, ImageInfo::kRgb, 0},
  };
  for (const auto& c : cases) {
    std::string bytes = c.header + std::string(static_cast<size_t>(c.size), '\x5a');
    Image image;
    ASSERT_TRUE(image.LoadDDS(bytes.data(), static_cast<unsigned>(bytes.size())));
    EXPECT_EQ(image.GetImageInfo().depth, c.depth);
    EXPECT_EQ(image.GetImageInfo().special, c.special);
    EXPECT_EQ(image.GetImageInfo().GetDataSize(), c.size);
    EXPECT_EQ(image.Empty(), c.size == 0);
  }
}

TEST(DdsTest, ShortAndHostileHeadersAreLoggedAndRefused) {
  const struct {
    std::string bytes;
    // The last case announces 4096 x 4096 blocks x 16 bytes x 6 faces = 1610612736 bytes, yet
    // carries a header alone.
    const char* logged;
  } cases[] = {
      {Header(4, 4, "DXT1").substr(0, 127), "expected at least 128 bytes of magic and header, found 127"},
      {Header(0, 4, "DXT1"), "expected a width from 1 to 16384, found 0"},
      {Header(4, 0x80000000u, "DXT1"), "expected a height from 1 to 16384, found 2147483648"},
      {Header(16384, 16384, "DXT5", 0x1008, 0xFE00),
       "expected pixel data near the 1610612736 bytes the header announces, found 0"},
  };
  for (const auto& c : cases) {
    filetest::CaptureLog();
    Image image;
    EXPECT_FALSE(image.LoadDDS(c.bytes.data(), static_cast<unsigned>(c.bytes.size()))) << c.logged;
    EXPECT_TRUE(image.Empty());
    EXPECT_TRUE(filetest::LoggedContaining(c.logged)) << c.logged;
  }
  // A cut file keeps the bytes that are there, and the blocks it lacks are
  // zero rather than what the heap held.
  std::string cut = Header(8, 8, "DXT1") + "abcdefgh";
  Image image;
  ASSERT_TRUE(image.LoadDDS(cut.data(), static_cast<unsigned>(cut.size())));
  // 8 x 8 pixels are four blocks, 32 bytes, and the file has only the first 8. The size must hold
  // before 32 bytes are read below.
  ASSERT_EQ(image.GetImageInfo().GetDataSize(), 32u);
  EXPECT_EQ(std::string(static_cast<const char*>(image.GetData()), 32), "abcdefgh" + std::string(24, '\0'));
}

}  // namespace
