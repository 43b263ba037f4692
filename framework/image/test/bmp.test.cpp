// BMP reading and writing against files made by ImageMagick and netpbm, and
// hostile headers built by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/core/file/file.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/image/image.h"
#include "framework/image/test/image.fixtures.h"

using image::Image;
using image::ImageInfo;
using imagetest::ReadFixture;

namespace {

bool LoadFixture(Image& image, const std::string& name) {
  std::string bytes = ReadFixture(name);
  return image.LoadBMP(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// Every pixel of a BGR(A) image equals the reference, top row first.
void ExpectPixelsOf(const Image& image, const imagetest::Pnm& ref, const std::string& what) {
  const ImageInfo& info = image.GetImageInfo();
  ASSERT_EQ(info.width, ref.width) << what;
  ASSERT_EQ(info.height, ref.height) << what;
  for (unsigned y = 0; y < ref.height; ++y) {
    for (unsigned x = 0; x < ref.width; ++x) {
      const unsigned char* p = image.Map(y) + x * info.channels;
      const unsigned char* r = ref.at(x, y);
      ASSERT_EQ((std::vector<int>{p[2], p[1], p[0]}), (std::vector<int>{r[0], r[1], r[2]}))
          << what << " at " << x << "," << y;
    }
  }
}

TEST(BmpTest, DecodesFilesOfIndependentWriters) {
  imagetest::Pnm source = imagetest::ReadPnm("src.ppm");
  for (const char* name : {"rgb24.bmp", "rgb24.netpbm.bmp", "v5.bmp"}) {
    Image image;
    ASSERT_TRUE(LoadFixture(image, name)) << name;
    EXPECT_EQ(image.GetImageInfo(), ImageInfo(5, 3, 1, 3, 4, ImageInfo::kU8, ImageInfo::kBgr)) << name;
    EXPECT_EQ(image.GetImageInfo().GetRowSizeAligned(), 16u);
    ExpectPixelsOf(image, source, name);
  }
  Image rgba;
  ASSERT_TRUE(LoadFixture(rgba, "rgba32.bmp"));
  EXPECT_EQ(rgba.GetImageInfo(), ImageInfo(5, 3, 1, 4, 4, ImageInfo::kU8, ImageInfo::kBgr));
  ExpectPixelsOf(rgba, source, "rgba32.bmp");
  EXPECT_EQ(rgba.Map(2)[4 * 4 + 3], 255);
}

// With the 40-byte header the rows follow it directly, so an 8-bit file's
// palette is read as pixels: the image holds the file's bytes from offset 54.
TEST(BmpTest, EightBitFilesReadFromTheEndOfThe40ByteHeader) {
  std::string bytes = ReadFixture("pal8.bmp");
  Image image;
  ASSERT_TRUE(image.LoadBMP(bytes.data(), static_cast<unsigned>(bytes.size())));
  EXPECT_EQ(image.GetImageInfo(), ImageInfo(32, 24, 1, 1, 4, ImageInfo::kU8, ImageInfo::kBgr));
  EXPECT_EQ(std::memcmp(image.Map(23), bytes.data() + 54, 32), 0);  // first file row = bottom row
  EXPECT_EQ(std::memcmp(image.Map(0), bytes.data() + 54 + 23 * 32, 32), 0);
}

TEST(BmpTest, WritesThe54ByteHeaderAndPaddedBottomUpRows) {
  filetest::TempDir dir;
  Image image(ImageInfo(3, 2, 1, 3, 1, ImageInfo::kU8, ImageInfo::kRgb));
  const unsigned char pixels[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  std::memcpy(image.GetData(), pixels, sizeof(pixels));
  ASSERT_TRUE(image.Save(dir / "a.bmp"));
  std::string file = filetest::ReadFile(dir / "a.bmp");
  ASSERT_EQ(file.size(), 54u + 24u);
  const unsigned char header[54] = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 2, 0,
                                    0, 0, 1, 0, 24, 0};
  EXPECT_EQ(std::memcmp(file.data(), header, 54), 0);
  const unsigned char rows[24] = {3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0, 13, 12, 11, 16, 15, 14, 19, 18, 17, 0, 0, 0};
  EXPECT_EQ(std::memcmp(file.data() + 54, rows, 24), 0);

  // Read back: the first file row is the bottom row.
  Image back;
  ASSERT_TRUE(back.Load(dir / "a.bmp"));
  EXPECT_EQ(back.Map(1)[0], 3);
  EXPECT_EQ(back.Map(0)[0], 13);
}

// The system can read what it writes with top_down: rows in file order.
TEST(BmpTest, TopDownFilesRoundTrip) {
  filetest::TempDir dir;
  Image image(ImageInfo(2, 3, 1, 4, 4, ImageInfo::kU8, ImageInfo::kBgr));
  for (unsigned i = 0; i < 24; ++i) static_cast<unsigned char*>(image.GetData())[i] = static_cast<unsigned char>(i);
  ASSERT_TRUE(image.Save(dir / "t.bmp", true));
  std::string file = filetest::ReadFile(dir / "t.bmp");
  EXPECT_EQ(static_cast<unsigned char>(file[22 + 3]), 0xFF);  // negative height
  Image back;
  ASSERT_TRUE(back.Load(dir / "t.bmp"));
  EXPECT_EQ(back.GetImageInfo(), image.GetImageInfo());
  EXPECT_EQ(std::memcmp(back.GetData(), image.GetData(), 24), 0);
}

TEST(BmpTest, RefusesWhatItCannotWrite) {
  filetest::TempDir dir;
  core::File file;
  file.SetPath(dir / "x.bmp");
  ASSERT_TRUE(file.Create());
  EXPECT_FALSE(Image(ImageInfo(2, 2, 1, 1, 1, ImageInfo::kU8, 0)).SaveBMP(file));   // grey
  EXPECT_FALSE(Image(ImageInfo(2, 2, 1, 3, 1, ImageInfo::kU16, 0)).SaveBMP(file));  // 16-bit
  EXPECT_FALSE(Image().SaveBMP(file));
  EXPECT_EQ(file.GetFileSize(), 0u);
}

std::string Header(int32_t width, int32_t height, uint16_t bits, uint32_t info_size = 40) {
  std::string h(54, '\0');
  h[0] = 'B';
  h[1] = 'M';
  std::memcpy(&h[14], &info_size, 4);
  std::memcpy(&h[18], &width, 4);
  std::memcpy(&h[22], &height, 4);
  std::memcpy(&h[28], &bits, 2);
  return h;
}

TEST(BmpTest, HostileHeadersAreLoggedAndRefused) {
  struct Case {
    std::string bytes;
    const char* logged;
  } cases[] = {
      {Header(2, 2, 24).substr(0, 53), "expected at least 54 bytes of headers, found 53"},
      {Header(0, 2, 24), "expected a width from 1 to 16384, found 0"},
      {Header(-5, 2, 24), "expected a width from 1 to 16384, found -5"},
      {Header(2, 0, 24), "expected a height from 1 to 16384, found 0"},
      {Header(16385, 1, 24), "found 16385"},
      {Header(2, INT32_MIN, 24), "found 2147483648"},
      {Header(16384, 16384, 32), "expected pixel data near the 1073741824 bytes the header announces, found 0"},
      {Header(2, 2, 16), "expected 8, 24 or 32 bits per pixel, found 16"},
  };
  for (const Case& c : cases) {
    filetest::CaptureLog();
    Image image;
    EXPECT_FALSE(image.LoadBMP(c.bytes.data(), static_cast<unsigned>(c.bytes.size()))) << c.logged;
    EXPECT_TRUE(image.Empty()) << c.logged;
    EXPECT_TRUE(filetest::LoggedContaining(c.logged)) << c.logged;
    ASSERT_FALSE(filetest::Logged().empty());
    EXPECT_EQ(filetest::Logged().back().src, "image");
  }
  std::string pal4 = ReadFixture("pal4.bmp");  // a real 4-bit file
  Image image;
  EXPECT_FALSE(image.LoadBMP(pal4.data(), static_cast<unsigned>(pal4.size())));
}

TEST(BmpTest, TruncatedPixelsKeepTheRowsPresent) {
  std::string bytes = ReadFixture("rgb24.bmp");
  bytes.resize(54 + 16 + 5);  // one whole row and a part of the next
  Image image;
  ASSERT_TRUE(image.LoadBMP(bytes.data(), static_cast<unsigned>(bytes.size())));
  EXPECT_EQ(std::memcmp(image.Map(2), bytes.data() + 54, 16), 0);  // the bottom row
  // The rows the file lacks, the cut one included, are black, not heap bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.Map(0)), 32), std::string(32, '\0'));
  // A longer info header that would reach past the data is not believed.
  std::string odd = Header(1, 1, 24, 4000) + std::string(4, '\x11');
  ASSERT_TRUE(image.LoadBMP(odd.data(), static_cast<unsigned>(odd.size())));
  EXPECT_EQ(image.Map(0)[0], 0x11);
}

}  // namespace
