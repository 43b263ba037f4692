// r5g6b5 packing, DXT coding and the in-place conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/image/image.h"

using image::Image;
using image::ImageInfo;

namespace {

TEST(PixelTest, R5G6B5PacksTheHighBitsOfEachComponent) {
  unsigned char in[] = {255, 255, 255, 8, 4, 8, 0, 0, 0, 0xF8, 0, 0};
  uint16_t out[4];
  EXPECT_TRUE(image::compress_r5g6b5(out, in, 4, 1, 3));
  EXPECT_EQ(out[0], 0xFFFF);
  // From 8, 4, 8: red 8 >> 3 = 1 lands at bit 11 (0x0800), green 4 >> 2 = 1 at bit 5 (0x0020),
  // blue 8 >> 3 = 1 at bit 0. These are the smallest values that survive the packing, so a shift
  // wrong by one shows here.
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
    // Byte 9 follows the three pixels of the row. Were the rows taken as contiguous, the fourth
    // packed pixel would start with this 0xAB instead of the green of row 1.
    image.Map(y)[9] = 0xAB;  // filler must not be read as a pixel
  }
  ASSERT_TRUE(image.CompressTile());
  EXPECT_EQ(image.GetImageInfo().type, ImageInfo::kCompressed);
  EXPECT_EQ(image.GetImageInfo().special, ImageInfo::kR5G6B5);
  // The packed result has no filler: row 1 starts at index 3, directly after the three pixels of
  // row 0.
  const uint16_t* packed = static_cast<const uint16_t*>(image.GetData());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(packed[i], 0xF800) << i;  // first byte as red, even for BGR
  for (int i = 3; i < 6; ++i) EXPECT_EQ(packed[i], 0x07E0) << i;
}

// Refusals by component type, by channel count, by target format and for an image without pixels.
// For the 16-bit image the data pointer is compared as well, since a refusal must leave the old
// buffer in place.
TEST(PixelTest, CompressRefusesWhatItCannotConvert) {
  Image wide(ImageInfo(2, 2, 1, 3, 1, ImageInfo::kU16, 0));
  void* before = wide.GetData();
  EXPECT_FALSE(wide.CompressTile());
  EXPECT_EQ(wide.GetData(), before);
  EXPECT_EQ(wide.GetImageInfo().type, ImageInfo::kU16);
  Image grey(ImageInfo(2, 2, 1, 1, 1, ImageInfo::kU8, 0));
  EXPECT_FALSE(grey.Compress(ImageInfo::kDxt1, 0));
  // Size and channels would suit DXT here, so what is refused is the target: kBgr is a channel
  // order, not a compressed format.
  Image rgb(ImageInfo(4, 4, 1, 3, 1, ImageInfo::kU8, 0));
  EXPECT_FALSE(rgb.Compress(ImageInfo::kBgr, 0));
  Image empty;
  EXPECT_FALSE(empty.CompressTile());
}

// Four flat 4 x 4 blocks whose colours DXT stores exactly (0 and 255 per
// channel): a round trip through the coder must give them back unchanged.
const unsigned char kQuadrants[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {255, 255, 255, 255}};
// The block index is (y / 4) * 2 + x / 4, so the pixel x = 5, y = 2 takes colour 1, green. With 3
// channels the alpha is dropped; for BGR red and blue change places, so both orders describe the
// same picture.
void Quadrants(Image& img, unsigned channels, unsigned special) {
  img.Create(ImageInfo(8, 8, 1, channels, 1, ImageInfo::kU8, special));
  for (unsigned y = 0; y < 8; ++y) {
    for (unsigned x = 0; x < 8; ++x) {
      const unsigned char* c = kQuadrants[(y / 4) * 2 + x / 4];
      unsigned char* p = img.Map(y) + x * channels;
      std::memcpy(p, c, channels);
      if (special == ImageInfo::kBgr) std::swap(p[0], p[2]);
    }
  }
}

TEST(PixelTest, DxtRoundTripsFlatBlocksExactly) {
  struct Case {
    unsigned channels, source, special;
    // False leaves alpha unchecked for the 4-channel DXT3 case: in 4 bits the alpha 128 can only
    // come back as a multiple of 17, such as 119 or 136.
    bool keeps_alpha;
  } cases[] = {{3, ImageInfo::kRgb, ImageInfo::kDxt1, false},
               {3, ImageInfo::kBgr, ImageInfo::kDxt1, false},
               {4, ImageInfo::kRgb, ImageInfo::kDxt5, true},
               {4, ImageInfo::kBgr, ImageInfo::kDxt3, false}};  // DXT3 keeps 4 bits of alpha
  for (const Case& c : cases) {
    Image img;
    Quadrants(img, c.channels, c.source);
    ASSERT_TRUE(img.Compress(ImageInfo::Special(c.special), 1));
    EXPECT_EQ(img.GetImageInfo(), ImageInfo(8, 8, 1, c.channels, 1, ImageInfo::kCompressed, c.special));
    const unsigned char* bytes = static_cast<const unsigned char*>(img.GetData());
    size_t nonzero = 0;
    for (uint64_t i = 0; i < img.GetImageInfo().GetDataSize(); ++i) nonzero += bytes[i] != 0;
    EXPECT_GT(nonzero, 0u);  // a real encoding, not the black of empty blocks
    ASSERT_TRUE(img.Decompress());
    // Whatever the source had, decompressing gives four channels in RGB order. That is why the
    // pixels below are compared with kQuadrants without swapping, even for BGR sources.
    EXPECT_EQ(img.GetImageInfo(), ImageInfo(8, 8, 1, 4, 1, ImageInfo::kU8, ImageInfo::kRgb));
    for (unsigned y = 0; y < 8; ++y) {
      for (unsigned x = 0; x < 8; ++x) {
        const unsigned char* want = kQuadrants[(y / 4) * 2 + x / 4];
        const unsigned char* got = img.Map(y) + x * 4;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(got[k], want[k]) << x << "," << y << " special " << c.special;
        if (c.keeps_alpha) {
          EXPECT_EQ(got[3], want[3]) << x << "," << y;
        }
        // A source without alpha must come back opaque.
        if (c.channels == 3) {
          EXPECT_EQ(got[3], 255) << x << "," << y;
        }
      }
    }
  }
}

// 6 is no multiple of the block side 4. Decoding whole blocks would write 8 x 8 pixels, 256 bytes,
// into a buffer of 144.
TEST(PixelTest, DxtCodersRefusePartialBlocksInsteadOfOverrunning) {
  unsigned char in[6 * 6 * 4] = {};
  unsigned char out[6 * 6 * 4] = {};
  EXPECT_FALSE(image::compress_nvtt(out, sizeof out, in, sizeof in, 6, 6, false, 4, ImageInfo::kDxt1, 1));
  EXPECT_FALSE(image::decompress_dxt(out, sizeof out, in, sizeof in, 6, 6, ImageInfo::kDxt5));
  // The 4 x 4 size is a whole block, so this call is refused for its format alone.
  EXPECT_FALSE(image::compress_nvtt(out, sizeof out, in, sizeof in, 4, 4, false, 4, ImageInfo::kR5G6B5, 1));
  Image odd(ImageInfo(6, 6, 1, 3, 1, ImageInfo::kU8, 0));
  EXPECT_FALSE(odd.Compress(ImageInfo::kDxt1, 1));
  EXPECT_EQ(odd.GetImageInfo().type, ImageInfo::kU8);  // left as it was
}

// libsquish is no instrumented library: a buffer shorter than the image
// needs must be refused before it is called, each side of each coder, and
// the exact sizes taken. 8 x 8 is four blocks: 32 bytes of DXT1, 64 of DXT3
// or DXT5, 256 bytes of RGBA.
TEST(PixelTest, DxtCodersRefuseBuffersShorterThanTheImageNeeds) {
  filetest::CaptureLog();
  // Both buffers really hold 256 bytes and only the sizes passed on are short, so a missing check
  // shows as a failed expectation rather than as an overrun in the test itself.
  std::vector<unsigned char> in(8 * 8 * 4, 0x5A), out(8 * 8 * 4);
  struct Case {
    const char* what;
    bool compress;
    unsigned special;
    // The meaning follows the direction: compressing takes RGBA in and gives blocks out,
    // decompressing the reverse.
    uint64_t in_size, out_size;
    const char* logged;  // nullptr: the sizes suffice
  } cases[] = {
      {"compress, the pixels one byte short", true, ImageInfo::kDxt1, 255, 32, "the source needs 256 bytes, 255 given"},
      {"compress, RGB pixels for RGBA", true, ImageInfo::kDxt5, 192, 64, "the source needs 256 bytes, 192 given"},
      {"compress, DXT1 blocks one byte short", true, ImageInfo::kDxt1, 256, 31,
       "the block buffer needs 32 bytes, 31 given"},
      {"compress, DXT5 blocks into a DXT1 buffer", true, ImageInfo::kDxt5, 256, 32,
       "the block buffer needs 64 bytes, 32 given"},
      {"compress, exact", true, ImageInfo::kDxt3, 256, 64, nullptr},
      {"decompress, DXT1 blocks one byte short", false, ImageInfo::kDxt1, 31, 256,
       "the block data needs 32 bytes, 31 given"},
      {"decompress, DXT3 blocks of DXT1 size", false, ImageInfo::kDxt3, 32, 256,
       "the block data needs 64 bytes, 32 given"},
      {"decompress, RGBA one byte short", false, ImageInfo::kDxt5, 64, 255,
       "the RGBA buffer needs 256 bytes, 255 given"},
      {"decompress, exact", false, ImageInfo::kDxt1, 32, 256, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so that a message left by an earlier one cannot satisfy the search
    // below.
    filetest::Logged().clear();
    const bool ok =
        c.compress ? image::compress_nvtt(out.data(), c.out_size, in.data(), c.in_size, 8, 8, false, 4, c.special, 1)
                   : image::decompress_dxt(out.data(), c.out_size, in.data(), c.in_size, 8, 8, c.special);
    EXPECT_EQ(ok, c.logged == nullptr);
    if (c.logged) {
      EXPECT_TRUE(filetest::LoggedContaining(c.logged));
    }
  }
}

TEST(PixelTest, PvrtcCoderGivesBlocksOfTheRightSize) {
  Image bgra(ImageInfo(8, 8, 1, 4, 1, ImageInfo::kU8, ImageInfo::kBgr));
  ASSERT_TRUE(bgra.Compress(ImageInfo::kPvrtc4, 0));
  // 8 x 8 pixels at 4 bits each are 32 bytes. Only the size and the success of decompressing are
  // checked, not the colours.
  EXPECT_EQ(bgra.GetImageInfo().GetDataSize(), 32u);
  EXPECT_TRUE(bgra.Decompress());
  Image r565(ImageInfo(8, 8, 1, 3, 1, ImageInfo::kU8, 0));
  ASSERT_TRUE(r565.CompressTile());
  EXPECT_FALSE(r565.Decompress());  // only DXT and PVRTC decompress
}

TEST(PixelTest, Flip4ReversesRows) {
  uint32_t in[2 * 3] = {1, 2, 3, 4, 5, 6}, out[6];
  image::flip4(out, in, 2, 3);
  // Rows of two: {1, 2}, {3, 4}, {5, 6} come out last row first, while the order within each row
  // stays.
  EXPECT_EQ(std::vector<uint32_t>(out, out + 6), (std::vector<uint32_t>{5, 6, 3, 4, 1, 2}));
  unsigned char px[4] = {1, 2, 3, 4};
  // Source and target are the same pixel, so red must be kept before blue overwrites it; alpha
  // stays in place.
  image::RgbaToBgra(px, px);
  EXPECT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{3, 2, 1, 4}));
}

}  // namespace
