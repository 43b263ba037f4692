// Saving images by name: only complete files ever appear, a failed save
// leaves the target as it was, and files load back by name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "framework/core/test/file.fixtures.h"
#include "framework/image/image.h"
#include "framework/image/test/image.fixtures.h"

using image::Image;
using image::ImageInfo;
using filetest::ListFiles;

namespace {

// Gives the pixels a repeating pattern that wraps at a byte: index 85 stores 255, index 86 stores
// 2. The image must already have its data; the same object is returned, not a copy.
Image& Filled(Image& image) {
  for (uint64_t i = 0; i < image.GetImageInfo().GetDataSize(); ++i) {
    static_cast<unsigned char*>(image.GetData())[i] = static_cast<unsigned char>(i * 3);
  }
  return image;
}

TEST(ImageFileTest, FormatsWithoutAWriterFailAndWriteNothing) {
  filetest::TempDir dir;
  filetest::CaptureLog();
  Image image(ImageInfo(4, 4, 1, 3, 1, ImageInfo::kU8, 0));
  Filled(image);
  for (const char* name : {"a.tif", "a.png", "a.dds", "a.TIFF"}) {
    EXPECT_FALSE(image.Save(dir / name)) << name;
  }
  // Without an extension no format can be chosen at all, which has its own log message.
  EXPECT_FALSE(image.Save(dir / "noext"));
  EXPECT_TRUE(filetest::LoggedContaining("Unable to determine file format to save " + dir / "noext" + " as."));
  filetest::WriteFile(dir / "old.png", "keep");
  EXPECT_FALSE(image.Save(dir / "old.png"));
  // The listing is exact, so it also shows that none of the failed saves above left a file behind,
  // under its own name or a temporary one.
  EXPECT_EQ(ListFiles(dir.path()), std::vector<std::string>{"old.png"});
  EXPECT_EQ(filetest::ReadFile(dir / "old.png"), "keep");
}

TEST(ImageFileTest, SavingOverALongerFileLeavesNoOldTail) {
  filetest::TempDir dir;
  filetest::WriteFile(dir / "a.bmp", std::string(5000, 'x'));
  filetest::WriteFile(dir / "a.jpg", std::string(50000, 'x'));
  Image image(ImageInfo(64, 48, 1, 3, 1, ImageInfo::kU8, 0));
  Filled(image);
  ASSERT_TRUE(image.Save(dir / "a.bmp"));
  // A row is 64 x 3 = 192 bytes, already a multiple of four, so no padding is added: 54 + 9216 =
  // 9270 bytes.
  EXPECT_EQ(filetest::ReadFile(dir / "a.bmp").size(), 54u + 64 * 3 * 48);
  ASSERT_TRUE(image.Save(dir / "a.jpg"));
  std::string jpeg = filetest::ReadFile(dir / "a.jpg");
  EXPECT_LT(jpeg.size(), 50000u);
  // FF D9 is JPEG's end-of-image marker; finding it in the last two bytes shows that none of the
  // old x bytes follow the picture.
  EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
  Image back;
  ASSERT_TRUE(back.Load(dir / "a.jpg"));
  EXPECT_EQ(back.GetImageInfo(), ImageInfo(64, 48, 1, 3, 1, ImageInfo::kU8, 0));
  EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"a.bmp", "a.jpg"}));
}

TEST(ImageFileTest, AnImageTheWriterRefusesLeavesTheTargetAsItWas) {
  filetest::TempDir dir;
  filetest::WriteFile(dir / "a.bmp", "old");
  filetest::WriteFile(dir / "a.jpg", "old");
  Image grey(ImageInfo(4, 4, 1, 1, 1, ImageInfo::kU8, 0));
  EXPECT_FALSE(grey.Save(dir / "a.bmp"));  // BMP takes 3 or 4 channels
  Image bgr(ImageInfo(4, 4, 1, 3, 4, ImageInfo::kU8, ImageInfo::kBgr));
  EXPECT_FALSE(bgr.Save(dir / "a.jpg"));  // JPEG takes RGB only
  // The same refusal with no earlier file: new.jpg must not appear in the listing below.
  EXPECT_FALSE(bgr.Save(dir / "new.jpg"));
  EXPECT_EQ(filetest::ReadFile(dir / "a.bmp"), "old");
  EXPECT_EQ(filetest::ReadFile(dir / "a.jpg"), "old");
  EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"a.bmp", "a.jpg"}));
}

TEST(ImageFileTest, AFolderThatRefusesWritesKeepsTheOldFile) {
  filetest::TempDir dir;
  dir.ShareWithOthers();
  mkdir((dir / "ro").c_str(), 0700);
  filetest::WriteFile(dir / "ro/a.bmp", "old");
  // The old file has to be in place before this, since 0555 leaves the folder readable but lets no
  // entry be created, renamed or removed in it.
  chmod((dir / "ro").c_str(), 0555);
  Image image(ImageInfo(4, 4, 1, 3, 1, ImageInfo::kU8, 0));
  Filled(image);
  // Root is not held back by permission bits, so the saves run without privileges; otherwise they
  // could succeed and the test would prove nothing. One targets an existing file, the other a new
  // name.
  EXPECT_EQ(filetest::RunUnprivileged([&] {
              EXPECT_FALSE(image.Save(dir / "ro/a.bmp"));
              EXPECT_FALSE(image.Save(dir / "ro/b.bmp"));
            }),
            0);
  EXPECT_EQ(filetest::ReadFile(dir / "ro/a.bmp"), "old");
  EXPECT_EQ(ListFiles(dir / "ro"), std::vector<std::string>{"a.bmp"});
}

TEST(ImageFileTest, LoadsFixturesByNameWithoutExtension) {
  filetest::TempDir dir;
  filetest::WriteFile(dir / "tile.jpg", imagetest::ReadFixture("tile.jpg"));
  filetest::WriteFile(dir / "sky.dds", imagetest::ReadFixture("dxt1.dds"));
  Image image;
  ASSERT_TRUE(image.Load(dir / "tile"));
  EXPECT_EQ(image.GetImageInfo().width, 256u);
  // The same Image is loaded again, so the JPEG's description must give way to that of the DDS
  // file.
  ASSERT_TRUE(image.Load(dir / "sky"));
  EXPECT_EQ(image.GetImageInfo().special, ImageInfo::kDxt1);
}

}  // namespace
