// Descriptions, sizes, the format table and finding image files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "framework/core/file/file.mgr.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/image/image.h"

using image::Image;
using image::ImageInfo;

// The allocation test asks the heap for more than it has; under ASan that
// must come back as null, as it does without ASan.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

TEST(ImageInfoTest, SizesFollowTypeSpecialAndAlignment) {
  struct Case {
    ImageInfo info;
    uint64_t row, data;
  } cases[] = {
      {ImageInfo(3, 2, 1, 3, 1, ImageInfo::kU8, 0), 9, 18},
      {ImageInfo(3, 2, 1, 3, 4, ImageInfo::kU8, 1), 12, 24},
      {ImageInfo(5, 1, 1, 2, 8, ImageInfo::kF32, 0), 40, 40},
      {ImageInfo(4, 4, 6, 1, 1, ImageInfo::kU16, 0), 8, 192},  // slices multiply
      {ImageInfo(256, 256, 1, 1, 1, ImageInfo::kCompressed, ImageInfo::kR5G6B5), 512, 131072},
      {ImageInfo(256, 256, 1, 1, 1, ImageInfo::kCompressed, ImageInfo::kDxt1), 128, 32768},
      {ImageInfo(256, 256, 6, 1, 1, ImageInfo::kCompressed, ImageInfo::kDxt5), 256, 65536},  // no depth
      {ImageInfo(256, 256, 1, 1, 1, ImageInfo::kCompressed, ImageInfo::kPvrtc2), 0, 16384},
      {ImageInfo(256, 256, 1, 1, 1, ImageInfo::kNone, ImageInfo::kDxt1), 128, 32768},  // as DDS reads it
      {ImageInfo(16384, 16384, 6, 4, 1, ImageInfo::kU32, 0), 262144, 262144ull * 16384 * 6},  // no 32-bit wrap
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.info.GetRowSizeAligned(), c.row) << c.info.width << "x" << c.info.height << " s" << c.info.special;
    EXPECT_EQ(c.info.GetDataSize(), c.data) << c.info.width << "x" << c.info.height << " s" << c.info.special;
  }
  EXPECT_EQ(ImageInfo(1, 2, 3, 4, 5, 6, 7), ImageInfo(1, 2, 3, 4, 5, 6, 7));
  EXPECT_NE(ImageInfo(1, 2, 3, 4, 5, 6, 7), ImageInfo(1, 2, 3, 4, 5, 6, 0));
}

TEST(ImageTest, CreateKeepsMatchingOwnedDataAndAdoptsForeignBytes) {
  Image image;
  EXPECT_TRUE(image.Empty());
  EXPECT_EQ(image.GetImageInfo(), ImageInfo(0, 0, 0, 0, 1, 0, 0));
  ImageInfo info(4, 2, 1, 3, 1, ImageInfo::kU8, 0);
  ASSERT_TRUE(image.Create(info));
  void* first = image.GetData();
  image.Clear();
  image.Map(1)[2] = 7;
  EXPECT_EQ(static_cast<unsigned char*>(first)[12 + 2], 7);
  ASSERT_TRUE(image.Create(info));  // same description: same bytes, not cleared
  EXPECT_EQ(image.GetData(), first);
  EXPECT_EQ(image.Map(1)[2], 7);

  unsigned char mine[24] = {};
  image.Create(info, mine, false);
  EXPECT_EQ(image.GetData(), mine);
  image.Reset();  // frees nothing it does not own
  EXPECT_TRUE(image.Empty());
  EXPECT_EQ(image.GetImageInfo().alignment, 1u);
  Image adopted(info, mine);
  EXPECT_FALSE(adopted.OwnsData());
}

TEST(ImageTest, AFailedAllocationIsLoggedAndLeavesNoData) {
  filetest::CaptureLog();
  Image image;
  // 16384 x 16384 x 6 slices of 4 x 32-bit floats: far more than any heap.
  EXPECT_FALSE(image.Create(ImageInfo(16384, 16384, 6, 4, 1, ImageInfo::kF32, 0)));
  EXPECT_TRUE(image.Empty());
  EXPECT_TRUE(filetest::LoggedContaining("Failed to allocate memory for image data!"));
}

TEST(ImageTest, FormatOfANameIsTheFirstTableExtensionInIt) {
  const std::pair<const char*, Image::FileFmt> cases[] = {
      {"PHOTO.JPEG", Image::kJPEG}, {"archive.bmp.jpg", Image::kBMP}, {"noext", Image::kUnknown},
      {"x.TIFF", Image::kTIFF},     {"a.dds", Image::kDDS},           {"a.png", Image::kPNG},
      {"a.jpg", Image::kJPEG},      {"a.tif", Image::kTIFF},
  };
  for (const auto& c : cases) EXPECT_EQ(Image::GetImageFmt(c.first), c.second) << c.first;
}

TEST(ImageTest, FindImageFileTriesThePathThenEachExtensionInTableOrder) {
  filetest::TempDir dir;
  mkdir((dir / "media").c_str(), 0700);
  filetest::WriteFile(dir / "media/sky.jpg", "j");
  filetest::WriteFile(dir / "media/sky.dds", "d");
  filetest::WriteFile(dir / "media/plain", "p");
  qm::string path = dir / "media/sky";
  EXPECT_EQ(Image::FindImageFile(path), Image::kDDS);
  EXPECT_EQ(path, dir / "media/sky.dds");
  path = dir / "media/plain";
  EXPECT_EQ(Image::FindImageFile(path), Image::kUnknown);  // exists, no known extension
  EXPECT_EQ(path, dir / "media/plain");
  path = dir / "media/none";
  EXPECT_EQ(Image::FindImageFile(path), Image::kUnknown);
  EXPECT_EQ(path, dir / "media/none");  // unchanged

  // A relative name is made absolute against the application's folder.
  core::FileMgr::SetCurrentPath(dir.path());
  path = "media/sky.jpg";
  EXPECT_EQ(Image::FindImageFile(path), Image::kJPEG);
  EXPECT_EQ(path, dir / "media/sky.jpg");
  path = "media/plain";
  EXPECT_EQ(Image::FindImageFile(path), Image::kUnknown);
  EXPECT_EQ(path, dir / "media/plain");

  // A name found only through a search path (a world's bundle folder) is
  // the file in that folder, not a path beside the application.
  filetest::TempDir bundle;
  mkdir((bundle / "media").c_str(), 0700);
  filetest::WriteFile(bundle / "media/atmo.bmp", "b");
  core::FileMgr::AddSearchPath(bundle.path(), false);
  path = "media/atmo";
  EXPECT_EQ(Image::FindImageFile(path), Image::kBMP);
  EXPECT_EQ(path, bundle / "media/atmo.bmp");
  path = "media/atmo.bmp";
  EXPECT_EQ(Image::FindImageFile(path), Image::kBMP);
  EXPECT_EQ(path, bundle / "media/atmo.bmp");
  core::FileMgr::RemoveSearchPath(bundle.path());
}

TEST(ImageTest, LoadingAMissingFileIsLogged) {
  filetest::CaptureLog();
  Image image;
  EXPECT_FALSE(image.Load(qm::string("/nonexistent/pic")));
  EXPECT_TRUE(filetest::LoggedContaining("/nonexistent/pic was not found or is an unknown format!"));
  EXPECT_FALSE(image.Load(qm::string()));
  EXPECT_TRUE(image.Empty());
}

}  // namespace
