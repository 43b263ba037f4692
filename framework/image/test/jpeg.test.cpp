// JPEG decoding against libjpeg-turbo's own djpeg, encoding, refusals and
// damaged streams: every failure returns, nothing ends the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "framework/core/system/memory.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/image/image.h"
#include "framework/image/test/image.fixtures.h"

using image::Image;
using image::ImageInfo;
using imagetest::ReadFixture;

namespace {

bool Decode(Image& image, const std::string& bytes) {
  return image.LoadJPG(bytes.data(), static_cast<unsigned>(bytes.size()));
}

int MaxDifference(const Image& image, const imagetest::Pnm& ref) {
  int worst = 0;
  for (unsigned y = 0; y < ref.height; ++y) {
    for (unsigned i = 0; i < ref.width * ref.channels; ++i) {
      worst = std::max(worst, std::abs(image.Map(y)[i] - ref.pixels[y * ref.width * ref.channels + i]));
    }
  }
  return worst;
}

TEST(JpegTest, DecodesRgbAndGreyAsDjpegDoes) {
  for (const auto& c : {std::make_pair("small.jpg", "small.djpeg.ppm"), std::make_pair("grey.jpg", "grey.djpeg.pgm")}) {
    imagetest::Pnm ref = imagetest::ReadPnm(c.second);
    Image image;
    ASSERT_TRUE(Decode(image, ReadFixture(c.first))) << c.first;
    EXPECT_EQ(image.GetImageInfo(), ImageInfo(32, 24, 1, ref.channels, 1, ImageInfo::kU8, ImageInfo::kRgb));
    EXPECT_LE(MaxDifference(image, ref), 0) << c.first;
  }
}

TEST(JpegTest, CmykIsRefusedAndTheImageStaysAsItWas) {
  filetest::CaptureLog();
  Image image(ImageInfo(2, 2, 1, 3, 1, ImageInfo::kU8, 0));
  void* before = image.GetData();
  EXPECT_FALSE(Decode(image, ReadFixture("cmyk.jpg")));
  EXPECT_EQ(image.GetData(), before);
  EXPECT_EQ(image.GetImageInfo().width, 2u);
  EXPECT_TRUE(filetest::LoggedContaining("JPEG: expected 1 or 3 components, found 4"));
}

size_t EndOfScanHeader(const std::string& jpeg) {
  size_t sos = jpeg.find("\xFF\xDA");
  EXPECT_NE(sos, std::string::npos);
  return sos + 2 + (static_cast<unsigned char>(jpeg[sos + 2]) << 8 | static_cast<unsigned char>(jpeg[sos + 3]));
}

TEST(JpegTest, AStreamCutAfterTheScanHeaderStillDecodes) {
  std::string jpeg = ReadFixture("tile.jpg");
  for (size_t cut : {EndOfScanHeader(jpeg), EndOfScanHeader(jpeg) + 100, jpeg.size() - 2}) {
    Image image;
    EXPECT_TRUE(Decode(image, jpeg.substr(0, cut))) << cut;
    EXPECT_EQ(image.GetImageInfo(), ImageInfo(256, 256, 1, 3, 1, ImageInfo::kU8, 0));
  }
}

TEST(JpegTest, DamagedStreamsFailInProcessWithTheLibrarysReason) {
  std::string jpeg = ReadFixture("small.jpg");
  std::string precision = jpeg;
  size_t sof = precision.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  precision[sof + 4] = 12;  // sample precision
  std::string huge = jpeg;  // 65500 x 65500 in the frame header
  huge[sof + 5] = huge[sof + 7] = '\xFF';
  huge[sof + 6] = huge[sof + 8] = '\xDC';
  const struct {
    std::string bytes;
    const char* logged;
  } cases[] = {
      {"hello, world", "Not a JPEG file"},
      {"", "Not a JPEG file: starts with 0xff 0xd9"},  // the supplied end marker
      {jpeg.substr(0, 100), "JPEG"},  // cut inside the tables
      {precision, "Unsupported JPEG data precision 12"},
      {huge, "expected a width from 1 to 16384, found 65500"},
  };
  for (const auto& c : cases) {
    filetest::CaptureLog();
    Image image;
    EXPECT_FALSE(Decode(image, c.bytes)) << c.logged;
    EXPECT_TRUE(filetest::LoggedContaining(c.logged)) << c.logged;
    ASSERT_FALSE(filetest::Logged().empty());
    EXPECT_EQ(filetest::Logged().back().src, "image");
  }
}

// Dimensions far beyond what the stream could hold are not allocated.
TEST(JpegTest, HeadersAnnouncingFarMoreThanTheStreamHoldsAreRefused) {
  std::string jpeg = ReadFixture("small.jpg");
  size_t sof = jpeg.find("\xFF\xC0");
  jpeg[sof + 5] = jpeg[sof + 7] = 0x40;  // 16384 x 16384
  jpeg[sof + 6] = jpeg[sof + 8] = 0;
  filetest::CaptureLog();
  Image image;
  EXPECT_FALSE(Decode(image, jpeg));
  EXPECT_TRUE(filetest::LoggedContaining("for 16384x16384 pixels, found 1029"));
  EXPECT_TRUE(image.Empty());
}

// The ten-scan progressive fixture with its last scan repeated until the
// stream holds `scans` scans.
std::string WithScans(unsigned scans) {
  std::string jpeg = ReadFixture("progressive.jpg");
  size_t sos = jpeg.rfind("\xFF\xDA"), eoi = jpeg.rfind("\xFF\xD9");
  std::string last = jpeg.substr(sos, eoi - sos), out = jpeg.substr(0, eoi);
  for (unsigned i = 10; i < scans; ++i) out += last;
  return out + "\xFF\xD9";
}

// Every scan is a pass over all coefficients: a stream that repeats scans
// is stopped at the limit with the reason, before it costs seconds.
TEST(JpegTest, ProgressiveStreamsWithTooManyScansAreRefused) {
  const struct {
    std::string bytes;
    bool decodes;
  } cases[] = {{WithScans(10), true}, {WithScans(64), true}, {WithScans(65), false},
               {ReadFixture("many.scans.jpg"), false}};
  for (const auto& c : cases) {
    filetest::CaptureLog();
    Image image;
    EXPECT_EQ(Decode(image, c.bytes), c.decodes) << c.bytes.size();
    EXPECT_EQ(filetest::LoggedContaining("expected at most 64 scans, found scan 65"), !c.decodes) << c.bytes.size();
  }
  imagetest::Pnm ref = imagetest::ReadPnm("small.djpeg.ppm");
  Image image;
  ASSERT_TRUE(Decode(image, WithScans(10)));
  EXPECT_LE(MaxDifference(image, ref), 8);
}

std::vector<unsigned char> Gradient(unsigned width, unsigned height, unsigned stride) {
  std::vector<unsigned char> pixels(size_t{stride} * height, 0xEE);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      unsigned char* p = &pixels[y * stride + 3 * x];
      p[0] = static_cast<unsigned char>(x * 4);
      p[1] = static_cast<unsigned char>(y * 4);
      p[2] = 128;
    }
  }
  return pixels;
}

TEST(JpegTest, EncodesACompleteStreamThatDecodesBack) {
  std::vector<unsigned char> pixels = Gradient(16, 16, 48);
  std::vector<unsigned char> out(16 * 16 * 3);
  unsigned length = image::compress_jpeg(out.data(), pixels.data(), 16, 16, 3, 0, false, 90);
  ASSERT_GT(length, 4u);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xD8);
  EXPECT_EQ(out[length - 2], 0xFF);
  EXPECT_EQ(out[length - 1], 0xD9);
  Image back;
  ASSERT_TRUE(back.LoadJPG(out.data(), length));
  imagetest::Pnm ref{16, 16, 3, pixels};
  EXPECT_LE(MaxDifference(back, ref), 12);

  EXPECT_EQ(image::compress_jpeg(out.data(), pixels.data(), 16, 16, 3, 0, true, 90), 0u);  // BGR
  EXPECT_EQ(image::compress_jpeg(out.data(), pixels.data(), 8, 8, 4, 0, false, 90), 0u);   // 4 channels
}

// Noise at quality 100 needs more than the capacity the encoder is given:
// the full buffer ends the encoding with 0 instead of looping.
TEST(JpegTest, OutputBeyondTheCapacityGivesZero) {
  std::mt19937 random(7);
  std::vector<unsigned char> noise(8 * 8 * 3);
  for (unsigned char& b : noise) b = static_cast<unsigned char>(random());
  std::vector<unsigned char> out(noise.size());
  filetest::CaptureLog();
  EXPECT_EQ(image::compress_jpeg(out.data(), noise.data(), 8, 8, 3, 0, false, 100), 0u);
  EXPECT_TRUE(filetest::LoggedContaining("could not encode 8x8 pixels"));
}

TEST(JpegTest, SaveJpgSkipsRowFillerAndRefusesBgr) {
  // Width 63 with alignment 4: rows of 189 pixel bytes and 3 filler bytes.
  Image image(ImageInfo(63, 48, 1, 3, 4, ImageInfo::kU8, ImageInfo::kRgb));
  std::vector<unsigned char> pixels = Gradient(63, 48, 192);
  std::memcpy(image.GetData(), pixels.data(), pixels.size());
  unsigned size = 0;
  void* block = image.SaveJPG(size);
  ASSERT_NE(block, nullptr);
  EXPECT_GT(size, 0u);
  EXPECT_EQ(mem::countv(block), 192u * 48u);
  Image back;
  ASSERT_TRUE(back.LoadJPG(block, size));
  mem::freev(block);
  int worst = 0;
  for (unsigned y = 0; y < 48; ++y) {
    for (unsigned i = 0; i < 189; ++i) worst = std::max(worst, std::abs(back.Map(y)[i] - pixels[y * 192 + i]));
  }
  EXPECT_LE(worst, 16);  // a skew by the filler would move whole columns

  Image bgr(ImageInfo(63, 48, 1, 3, 4, ImageInfo::kU8, ImageInfo::kBgr));
  EXPECT_EQ(bgr.SaveJPG(size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(Image().SaveJPG(size), nullptr);
}

}  // namespace

// Columns alternating between a blue and a green of the same brightness, so
// only the colour changes from pixel to pixel. At half resolution each pair
// of columns shares one colour (each ends far from its own); at full
// resolution each keeps its own. Both ways of encoding pass the choice on,
// and half stays the default.
TEST(JpegTest, FullColourKeepsEachPixelsColourWhereHalfSharesIt) {
  constexpr unsigned kSide = 32;
  std::vector<unsigned char> pixels(kSide * kSide * 3);
  for (unsigned i = 0; i < kSide * kSide; ++i) {
    const bool blue = i % 2 == 1;
    pixels[3 * i] = 0;
    pixels[3 * i + 1] = blue ? 0 : 50;
    pixels[3 * i + 2] = blue ? 255 : 0;
  }
  const imagetest::Pnm ref{kSide, kSide, 3, pixels};
  Image picture(ImageInfo(kSide, kSide, 1, 3, 1, ImageInfo::kU8, ImageInfo::kRgb));
  std::memcpy(picture.GetData(), pixels.data(), pixels.size());

  // How far the decoded stream lies from the picture at worst.
  const auto worst = [&](const void* stream, unsigned length) {
    Image back;
    EXPECT_TRUE(back.LoadJPG(stream, length));
    return back.GetData() ? MaxDifference(back, ref) : 255;
  };
  const auto through_compress = [&](const image::JpegChroma* chroma) {
    std::vector<unsigned char> out(pixels.size());
    const unsigned length = chroma ? image::compress_jpeg(out.data(), pixels.data(), kSide, kSide, 3, 0, false, 100, *chroma)
                                   : image::compress_jpeg(out.data(), pixels.data(), kSide, kSide, 3, 0, false, 100);
    EXPECT_GT(length, 0u);
    return worst(out.data(), length);
  };
  const auto through_save = [&](const image::JpegChroma* chroma) {
    unsigned size = 0;
    void* block = chroma ? picture.SaveJPG(size, *chroma) : picture.SaveJPG(size);
    EXPECT_NE(block, nullptr);
    const int result = worst(block, size);
    mem::freev(block);
    return result;
  };
  const image::JpegChroma half = image::JpegChroma::kHalf, full = image::JpegChroma::kFull;
  struct Case {
    const char* what;
    const image::JpegChroma* chroma;  // null: the default
    bool own_colour;
  } cases[] = {{"default", nullptr, false}, {"half", &half, false}, {"full", &full, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int compressed = through_compress(c.chroma), saved = through_save(c.chroma);
    if (c.own_colour) {
      EXPECT_LE(compressed, 4);  // measured 1 at quality 100
      EXPECT_LE(saved, 24);      // measured 13 at the default quality
    } else {
      // Blue and green meet halfway: about 128 off in blue.
      EXPECT_GE(compressed, 100);
      EXPECT_GE(saved, 100);
    }
  }
}
