// r5g6b5 packing and the in-place conversions.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/image/image.h"

using image::Image;
using image::ImageInfo;

namespace {

TEST(PixelTest, R5G6B5PacksTheHighBitsOfEachComponent) {
  unsigned char in[] = {255, 255, 255, 8, 4, 8, 0, 0, 0, 0xF8, 0, 0};
  uint16_t out[4];
  EXPECT_TRUE(image::compress_r5g6b5(out, in, 4, 1, 3));
  EXPECT_EQ(out[0], 0xFFFF);
  EXPECT_EQ(out[1], 0x0821);
  EXPECT_EQ(out[2], 0x0000);
  EXPECT_EQ(out[3], 0xF800);
}

TEST(PixelTest, CompressTileHonoursRowFillerAndTakesTheFirstByteAsRed) {
  // Width 3, 3 channels, alignment 4: rows of 12 bytes, the last one filler.
  Image image(ImageInfo(3, 2, 1, 3, 4, ImageInfo::kU8, ImageInfo::kBgr));
  image.Clear();
  for (unsigned y = 0; y < 2; ++y) {
    for (unsigned x = 0; x < 3; ++x) std::memcpy(image.Map(y) + 3 * x, y ? "\x00\xff\x00" : "\xff\x00\x00", 3);
    image.Map(y)[9] = 0xAB;  // filler must not be read as a pixel
  }
  ASSERT_TRUE(image.CompressTile());
  EXPECT_EQ(image.GetImageInfo().type, ImageInfo::kCompressed);
  EXPECT_EQ(image.GetImageInfo().special, ImageInfo::kR5G6B5);
  const uint16_t* packed = static_cast<const uint16_t*>(image.GetData());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(packed[i], 0xF800) << i;  // first byte as red, even for BGR
  for (int i = 3; i < 6; ++i) EXPECT_EQ(packed[i], 0x07E0) << i;
}

TEST(PixelTest, CompressRefusesWhatItCannotConvert) {
  Image wide(ImageInfo(2, 2, 1, 3, 1, ImageInfo::kU16, 0));
  void* before = wide.GetData();
  EXPECT_FALSE(wide.CompressTile());
  EXPECT_EQ(wide.GetData(), before);
  EXPECT_EQ(wide.GetImageInfo().type, ImageInfo::kU16);
  Image grey(ImageInfo(2, 2, 1, 1, 1, ImageInfo::kU8, 0));
  EXPECT_FALSE(grey.Compress(ImageInfo::kDxt1, 0));
  Image rgb(ImageInfo(4, 4, 1, 3, 1, ImageInfo::kU8, 0));
  EXPECT_FALSE(rgb.Compress(ImageInfo::kBgr, 0));
  Image empty;
  EXPECT_FALSE(empty.CompressTile());
}

TEST(PixelTest, DxtAndPvrtcCodersGiveZeroBytesOfTheRightSize) {
  Image rgb(ImageInfo(8, 8, 1, 3, 1, ImageInfo::kU8, 0));
  std::memset(rgb.GetData(), 0x5A, 8 * 8 * 3);
  ASSERT_TRUE(rgb.Compress(ImageInfo::kDxt1, 0));
  EXPECT_EQ(rgb.GetImageInfo(), ImageInfo(8, 8, 1, 3, 1, ImageInfo::kCompressed, ImageInfo::kDxt1));
  const unsigned char* bytes = static_cast<const unsigned char*>(rgb.GetData());
  for (int i = 0; i < 32; ++i) EXPECT_EQ(bytes[i], 0) << i;
  ASSERT_TRUE(rgb.Decompress());
  EXPECT_EQ(rgb.GetImageInfo(), ImageInfo(8, 8, 1, 4, 1, ImageInfo::kU8, ImageInfo::kRgb));

  Image bgra(ImageInfo(8, 8, 1, 4, 1, ImageInfo::kU8, ImageInfo::kBgr));
  ASSERT_TRUE(bgra.Compress(ImageInfo::kPvrtc4, 0));
  EXPECT_EQ(bgra.GetImageInfo().GetDataSize(), 32u);
  EXPECT_TRUE(bgra.Decompress());
  Image r565(ImageInfo(8, 8, 1, 3, 1, ImageInfo::kU8, 0));
  ASSERT_TRUE(r565.CompressTile());
  EXPECT_FALSE(r565.Decompress());  // only DXT and PVRTC decompress
}

TEST(PixelTest, Flip4ReversesRows) {
  uint32_t in[2 * 3] = {1, 2, 3, 4, 5, 6}, out[6];
  image::flip4(out, in, 2, 3);
  EXPECT_EQ(std::vector<uint32_t>(out, out + 6), (std::vector<uint32_t>{5, 6, 3, 4, 1, 2}));
  unsigned char px[4] = {1, 2, 3, 4};
  image::RgbaToBgra(px, px);
  EXPECT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{3, 2, 1, 4}));
}

}  // namespace
