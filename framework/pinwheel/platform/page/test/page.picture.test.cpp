// A page's pictures from their bytes: every format and variant a page
// serves, made by ImageMagick (a writer other than our decoders) from its
// own documentation's pictures and compared with what ImageMagick reads
// back; and the bad pictures, each refused or decoded within bounds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/platform/page/shared/page.picture.h"
#include "framework/pinwheel/platform/page/test/picture.fixtures.h"

namespace {

const std::string kImages = "/usr/share/doc/imagemagick-6-common/html/images/";  // imagemagick-6-doc

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(filetest::Exists(kImages + "rose.jpg")) << "imagemagick-6-doc is missing";
    ASSERT_TRUE(filetest::Exists("/usr/bin/convert")) << "imagemagick is missing";
  }
  // Runs ImageMagick's convert with `args` writing `format`:<file>; the file's bytes.
  std::string Convert(const std::string& args, const std::string& format) {
    const std::string out = dir / ("made." + std::to_string(++made));
    const std::string command = "/usr/bin/convert " + args + " " + format + ":" + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return filetest::ReadFile(out);
  }
  // What ImageMagick reads from the bytes' first frame: 8-bit RGBA.
  std::string Oracle(const std::string& bytes) {
    const std::string in = dir / ("in." + std::to_string(++made));
    filetest::WriteFile(in, bytes);
    return Convert("'" + in + "[0]' -depth 8", "rgba");
  }
  filetest::TempDir dir;
  int made = 0;
};

TEST_F(Pictures, EveryFormatAndVariantDecodesAsImageMagickReadsIt) {
  const std::string rose = kImages + "rose.jpg", ball = kImages + "red-ball.png";  // 70 x 46 RGB, 70 x 70 RGBA
  const struct {
    const char* name;
    std::string bytes;
    int tolerance;  // largest channel difference
  } cases[] = {
      {"PNG 8-bit RGBA", Convert(ball + " -depth 8", "PNG32"), 0},
      {"PNG 16-bit RGBA", filetest::ReadFile(ball), 1},
      {"PNG 16-bit RGB", filetest::ReadFile(kImages + "difference.png"), 1},
      {"PNG palette", Convert(rose + " -colors 50", "PNG8"), 0},
      {"PNG palette with transparency", Convert(ball + " -colors 50", "PNG8"), 0},
      {"PNG grey", Convert(rose + " -colorspace Gray -depth 8 -define png:color-type=0", "PNG"), 0},
      {"PNG 16-bit grey", Convert(rose + " -colorspace Gray -depth 16 -define png:color-type=0", "PNG"), 1},
      {"PNG grey and alpha", Convert(ball + " -colorspace Gray -depth 8 -define png:color-type=4", "PNG"), 0},
      {"PNG interlaced", Convert(ball + " -depth 8 -interlace PNG", "PNG32"), 0},
      {"JPEG baseline", filetest::ReadFile(rose), 2},
      {"JPEG progressive", Convert(rose + " -interlace JPEG -quality 90", "JPEG"), 2},
      {"JPEG grey", Convert(rose + " -colorspace Gray", "JPEG"), 2},
      {"GIF", filetest::ReadFile(kImages + "smile.gif"), 0},
      {"GIF interlaced with transparency", Convert(ball + " -interlace GIF", "GIF"), 0},
      {"GIF animated (its first frame)", Convert("-delay 10 " + rose + " " + ball + " -loop 0", "GIF"), 0},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.bytes.empty()) << c.name;
    page::Picture picture;
    std::string reason;
    ASSERT_TRUE(page::DecodePicture(c.bytes, &picture, &reason)) << c.name << ": " << reason;
    const std::string expected = Oracle(c.bytes);
    ASSERT_EQ(size_t(picture.width) * picture.height * 4, expected.size()) << c.name;
    int worst = 0;
    bool opaque = true;
    for (size_t i = 0; i < expected.size(); i += 4) {
      const auto* want = reinterpret_cast<const uint8_t*>(expected.data() + i);
      opaque = opaque && want[3] == 255;
      const uint8_t* got = picture.rgba.data() + i;
      // A pixel both read as transparent has no colour to compare.
      const int channels = want[3] == 0 && got[3] == 0 ? 0 : 4;
      for (int k = 0; k < channels; ++k) worst = std::max(worst, std::abs(int(want[k]) - int(got[k])));
      worst = std::max(worst, std::abs(int(want[3]) - int(got[3])));
    }
    EXPECT_LE(worst, c.tolerance) << c.name;
    EXPECT_EQ(picture.opaque, opaque) << c.name;
  }
}

// The last scan of a progressive JPEG repeated `copies` times before its end.
std::string WithRepeatedScan(const std::string& jpeg, int copies) {
  const size_t last = jpeg.rfind("\xFF\xDA");
  const size_t end = jpeg.rfind("\xFF\xD9");
  const std::string scan = jpeg.substr(last, end - last);
  std::string out = jpeg.substr(0, end);
  for (int i = 0; i < copies; ++i) out += scan;
  return out + "\xFF\xD9";
}

// The bytes with the 16-bit value at `at` replaced.
std::string With16(std::string bytes, size_t at, uint16_t value, bool big_endian) {
  bytes[at] = char(big_endian ? value >> 8 : value & 0xFF);
  bytes[at + 1] = char(big_endian ? value & 0xFF : value >> 8);
  return bytes;
}

TEST_F(Pictures, BadPicturesAreRefusedOrDecodedWithinBoundsOfTimeAndMemory) {
  const std::string jpeg = filetest::ReadFile(kImages + "rose.jpg");
  const std::string flat = Convert("-size 1024x1024 xc:gray -interlace JPEG", "JPEG");
  const std::string png = Convert(kImages + "red-ball.png -depth 8", "PNG32");
  const std::string gif = Convert(kImages + "red-ball.png", "GIF");
  const size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  const struct {
    const char* name;
    std::string bytes;
    bool decodes;
    const char* reason;  // in the reason given
  } cases[] = {
      {"a 30,000 x 30,000 PNG of zeros", pagetest::ZeroPng(30000, 30000), false, "outside 1..8192 a side"},
      {"an 8,000 x 8,000 PNG of zeros", pagetest::ZeroPng(8000, 8000), false, "pixels are more than 16777216"},
      {"a JPEG claiming 65,000 x 65,000", With16(With16(jpeg, sof + 5, 65000, true), sof + 7, 65000, true), false,
       "outside 1..8192 a side"},
      {"a JPEG of 0 lines", With16(jpeg, sof + 5, 0, true), false, "outside 1..8192 a side"},
      {"a progressive JPEG of 5,000 scans", WithRepeatedScan(flat, 5000), false, "scans"},
      {"a GIF claiming 65,535 x 65,535", With16(With16(gif, 6, 65535, false), 8, 65535, false), false,
       "outside 1..8192 a side"},
      // A frame is bounded as a picture is, whatever its screen.
      {"a GIF whose one frame is 8,192 x 65,535 on a 16 x 16 screen", pagetest::ZeroGif(16, 16, 8192, 65535), false,
       "a frame of 1..8192 pixels a side"},
      {"a GIF whose one frame is 65,535 x 1 on a 16 x 16 screen", pagetest::ZeroGif(16, 16, 65535, 1), false,
       "a frame of 1..8192 pixels a side"},
      {"a GIF whose one frame is 8,192 x 4,096 on a 16 x 16 screen", pagetest::ZeroGif(16, 16, 8192, 4096), false,
       "at most 16777216 pixels"},
      // Rows past the screen are never read: a frame whose data ends after
      // the rows the screen shows decodes, interlaced or not.
      {"a GIF frame of 8,192 x 2,048 cut off after the 16 rows its screen shows",
       pagetest::ZeroGif(16, 16, 8192, 2048, false, 16), true, ""},
      {"an interlaced GIF frame cut off where its last pass leaves its screen",
       pagetest::ZeroGif(16, 16, 64, 64, true, 8 + 8 + 16 + 8), true, ""},
      {"a truncated PNG", png.substr(0, png.size() * 6 / 10), false, "PNG: "},
      {"a truncated GIF", gif.substr(0, gif.size() * 6 / 10), false, "GIF: expected"},
      {"a PNG cut inside its header", png.substr(0, 20), false, "expected an IHDR chunk at offset 8"},
      {"a JPEG cut inside its headers", jpeg.substr(0, 30), false, "JPEG: expected"},
      {"a truncated JPEG (its first rows)", jpeg.substr(0, jpeg.size() / 2), true, ""},
      {"3 MiB of picture", png + std::string(3u << 20, '\0'), false, "larger than 2 MiB"},
      {"a page", "<html><body>a page</body></html>", false, "neither PNG, JPEG nor GIF"},
  };
  const long peak_before = filetest::PeakResidentKiB();
  for (const auto& c : cases) {
    const std::clock_t start = std::clock();
    page::Picture picture;
    std::string reason;
    EXPECT_EQ(page::DecodePicture(c.bytes, &picture, &reason), c.decodes) << c.name << ": " << reason;
    // Generous: the unbounded work takes minutes.
    EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, 10.0) << c.name;
    if (!c.decodes) {
      // The worker has no log: the reason itself names the fault.
      EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
      EXPECT_TRUE(picture.rgba.empty()) << c.name;
    } else {
      EXPECT_EQ(picture.rgba.size(), size_t(picture.width) * picture.height * 4) << c.name;
    }
  }
  EXPECT_LT(filetest::PeakResidentKiB() - peak_before, 256 * 1024);
}

// A GIF's frame far larger than its screen decodes to the screen's size,
// the screen's part of it as the frame holds it.
TEST_F(Pictures, AGifFrameIsCutToItsScreen) {
  for (const bool interlaced : {false, true}) {
    page::Picture picture;
    std::string reason;
    ASSERT_TRUE(page::DecodePicture(pagetest::ZeroGif(40, 30, 4096, 300, interlaced), &picture, &reason)) << reason;
    EXPECT_EQ(picture.width, 40);
    EXPECT_EQ(picture.height, 30);
    std::vector<uint8_t> black;
    for (int i = 0; i < 40 * 30; ++i) black.insert(black.end(), {0, 0, 0, 255});
    EXPECT_EQ(picture.rgba, black);
  }
}

TEST_F(Pictures, APagesPicturesShareOneBudgetOfPixels) {
  const std::string picture = pagetest::ZeroPng(2000, 2000);  // 4,000,000 pixels
  // Time enough that a loaded machine's decodes never run out of it: the
  // pixels are what is counted here.
  page::PictureBudget budget(10'000'000, 1000);
  page::Picture out;
  std::string reason;
  EXPECT_TRUE(page::DecodePicture(picture, &out, &reason, &budget)) << reason;
  EXPECT_TRUE(page::DecodePicture(picture, &out, &reason, &budget)) << reason;
  EXPECT_EQ(budget.PixelsLeft(), 2'000'000);
  EXPECT_FALSE(page::DecodePicture(picture, &out, &reason, &budget));
  EXPECT_NE(reason.find("the page's pictures would pass"), std::string::npos) << reason;
  EXPECT_EQ(budget.PixelsLeft(), 2'000'000);
  // A smaller one still fits.
  EXPECT_TRUE(page::DecodePicture(pagetest::ZeroPng(1000, 1000), &out, &reason, &budget)) << reason;
  EXPECT_EQ(budget.PixelsLeft(), 1'000'000);
}

// A page's pictures share one budget of decoding time, counted as they
// decode: a picture still decoding when it runs out is left out, and so is
// every later one, before it starts. The time taken from the budget is
// what each decode took, kept or not.
TEST_F(Pictures, APagesPicturesShareOneBudgetOfTime) {
  const std::string small = pagetest::ZeroPng(10, 10);
  // Thousands of rows each for JPEG and GIF, checked between rows, and a
  // PNG of noise read a few KiB at a time: far more than a millisecond's
  // work anywhere.
  const std::string jpeg = Convert("-size 2000x2000 xc:gray", "JPEG");
  const std::string gif = pagetest::ZeroGif(16, 16, 4096, 4096, true);
  const std::string png = Convert("-size 1000x1000 xc:gray +noise Random -colorspace Gray -depth 8", "PNG");
  ASSERT_LT(png.size(), page::kMaxPictureBytes);
  for (const auto& [name, large] : {std::pair{"JPEG", jpeg}, std::pair{"GIF", gif}, std::pair{"PNG", png}}) {
    SCOPED_TRACE(name);
    page::PictureBudget budget(page::kMaxPagePicturePixels, 0.001);
    page::Picture out;
    std::string reason;
    EXPECT_FALSE(page::DecodePicture(large, &out, &reason, &budget));
    EXPECT_EQ(reason, "the page's pictures took more than 0.001 s to decode");
    EXPECT_EQ(budget.SecondsLeft(), 0);
    EXPECT_EQ(budget.PixelsLeft(), page::kMaxPagePicturePixels);
    reason.clear();
    EXPECT_FALSE(page::DecodePicture(small, &out, &reason, &budget));
    EXPECT_EQ(reason, "the page's pictures took more than 0.001 s to decode");
  }
  // With time left, a decode takes what it took from it.
  page::PictureBudget budget(page::kMaxPagePicturePixels, 1000);
  page::Picture out;
  std::string reason;
  EXPECT_TRUE(page::DecodePicture(small, &out, &reason, &budget)) << reason;
  EXPECT_LT(budget.SecondsLeft(), 1000);
  EXPECT_GT(budget.SecondsLeft(), 900);
}

}  // namespace
