// Images found through zip search paths: the name found opens again and
// decodes, folders and archives keep their search order, and the size an
// archive declares never decides what is allocated.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "framework/core/file/file.mgr.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/image/image.h"
#include "framework/image/test/image.fixtures.h"

using core::FileMgr;
using image::Image;

namespace {

class ZipImages : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir((dir / "app").c_str(), 0700);  // nothing beside the application
    FileMgr::SetCurrentPath(dir / "app");
    filetest::CaptureLog();
  }
  void TearDown() override {
    for (const std::string& p : searched) FileMgr::RemoveSearchPath(p);
  }
  void Search(const std::string& path, bool atBack) {
    FileMgr::AddSearchPath(path, atBack);
    searched.push_back(path);
  }
  filetest::TempDir dir;
  std::vector<std::string> searched;
};

void ExpectSamePixels(const Image& image, const std::string& bytes, Image::FileFmt format) {
  Image ref;
  ASSERT_TRUE(ref.Load(bytes.data(), static_cast<unsigned>(bytes.size()), format));
  ASSERT_EQ(image.GetImageInfo(), ref.GetImageInfo());
  EXPECT_EQ(std::memcmp(image.GetData(), ref.GetData(), ref.GetImageInfo().GetDataSize()), 0);
}

// The name comes back with the extension found and unchanged otherwise (the
// archive's path joined with it would name no file), and Load reads it.
TEST_F(ZipImages, AnImageInAZipIsFoundByNameAndLoadsItsPixels) {
  struct Case {
    const char* entry;
    const char* fixture;
    Image::FileFmt format;
  };
  const Case cases[] = {{"media/atmo.bmp", "rgb24.bmp", Image::kBMP}, {"photo.jpg", "small.jpg", Image::kJPEG}};
  for (bool deflate : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.entry) + (deflate ? " deflated" : " stored"));
      const std::string archive = dir / (std::string(c.fixture) + (deflate ? ".d.zip" : ".s.zip"));
      const std::string bytes = imagetest::ReadFixture(c.fixture);
      filetest::MakePythonZip(archive, c.entry, bytes, deflate);
      Search(archive, false);
      const std::string entry = c.entry;
      const std::string name = entry.substr(0, entry.rfind('.'));
      qm::string path = name;
      EXPECT_EQ(Image::FindImageFile(path), c.format);
      EXPECT_EQ(path, entry);
      path = entry;
      EXPECT_EQ(Image::FindImageFile(path), c.format);
      EXPECT_EQ(path, entry);
      Image image;
      ASSERT_TRUE(image.Load(name));
      ExpectSamePixels(image, bytes, c.format);
      FileMgr::RemoveSearchPath(archive);
    }
  EXPECT_TRUE(filetest::Logged().empty());
}

// Search paths are tried front to back whatever they are: a folder in front
// of the archive gives its (absolute) file, an archive in front its entry.
TEST_F(ZipImages, TheFirstSearchPathHoldingTheNameWins) {
  const std::string rgb = imagetest::ReadFixture("rgb24.bmp");
  const std::string rgba = imagetest::ReadFixture("rgba32.bmp");
  mkdir((dir / "folder").c_str(), 0700);
  mkdir((dir / "folder/media").c_str(), 0700);
  filetest::WriteFile(dir / "folder/media/atmo.bmp", rgba);
  filetest::MakePythonZip(dir / "data.zip", "media/atmo.bmp", rgb, true);

  Search(dir / "data.zip", false);
  Search(dir / "folder", false);  // in front
  qm::string path = "media/atmo";
  EXPECT_EQ(Image::FindImageFile(path), Image::kBMP);
  EXPECT_EQ(path, dir / "folder/media/atmo.bmp");
  Image image;
  ASSERT_TRUE(image.Load("media/atmo"));
  ExpectSamePixels(image, rgba, Image::kBMP);

  FileMgr::RemoveSearchPath(dir / "folder");
  Search(dir / "folder", true);  // now behind the archive
  path = "media/atmo";
  EXPECT_EQ(Image::FindImageFile(path), Image::kBMP);
  EXPECT_EQ(path, "media/atmo.bmp");
  ASSERT_TRUE(image.Load("media/atmo"));
  ExpectSamePixels(image, rgb, Image::kBMP);
}

// The declared size is only a claim: a wrong one (huge, one too many, one too
// few) is refused with a logged error, and nothing near the huge claim is
// allocated.
TEST_F(ZipImages, AnEntryThatDoesNotHoldItsDeclaredSizeIsRefused) {
  const std::string bytes = imagetest::ReadFixture("small.jpg");
  const int64_t real = static_cast<int64_t>(bytes.size());
  for (bool deflate : {true, false})
    for (int64_t declared : {int64_t(0xFFFFFFF0), real + 1, real - 1}) {
      SCOPED_TRACE(std::string(deflate ? "deflated" : "stored") + ", declared " + std::to_string(declared));
      const std::string archive = dir / "claims.zip";
      filetest::MakePythonZip(archive, "claims.jpg", bytes, deflate, declared);
      Search(archive, false);
      filetest::Logged().clear();
      const long before = filetest::PeakResidentKiB();
      Image image;
      EXPECT_FALSE(image.Load("claims"));
      EXPECT_LT(filetest::PeakResidentKiB() - before, 64 * 1024);
      EXPECT_TRUE(image.Empty());
      EXPECT_TRUE(filetest::LoggedContaining("claims.jpg: could not read its " + std::to_string(declared) + " bytes"));
      FileMgr::RemoveSearchPath(archive);
    }
}

}  // namespace
