// Local image requests, inline: found and decoded files, memory blocks,
// refusals, undecodable pictures, zip search paths and restarts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "framework/core/file/file.mgr.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/image/test/image.fixtures.h"
#include "quillmoor/localserver/requests/image.request.h"
#include "quillmoor/localserver/test/tile.fixture.h"

using namespace servertest;

namespace {

// Size and pixels are examined inside the callback, and the tests do not follow the image pointer
// afterwards.
struct Call {
  int id;
  bool success;
  unsigned width = 0, height = 0;
  bool pixels_nonzero = false;
  image::Image* image = nullptr;
};
std::vector<Call> g_calls;

void Record(handle::Handle user, CallbackMap& map) {
  // The user handle carries the id that Tagged put in, which tells requests apart whatever order
  // they finish in.
  Call c{int(user.u64), map["success"].number() != 0};
  c.image = static_cast<image::Image*>(map["image"].pointer());
  // A failed request may bring no image or an empty one; width and height then stay 0.
  if (c.image && !c.image->Empty()) {
    c.width = c.image->GetImageInfo().width;
    c.height = c.image->GetImageInfo().height;
    const unsigned char* p = static_cast<const unsigned char*>(c.image->GetData());
    // One byte other than zero is enough to show that pixels were decoded and not merely
    // allocated.
    for (uint64_t i = 0; i < c.image->GetImageInfo().GetDataSize(); ++i) c.pixels_nonzero = c.pixels_nonzero || p[i];
  }
  g_calls.push_back(c);
}

Callback Tagged(int id) {
  handle::Handle h;
  h.u64 = uint64_t(id);
  return Callback(&Record, h);
}

class ImageRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    filetest::CaptureLog();
    mkdir((dir.path() + "/cache").c_str(), 0755);
    // These tests read only from disk and memory, so the network is switched off.
    s = MakeTileServer({{"load_priority", "none"},
                        {"post_priority", "none"},
                        {"net_priority", "none"},
                        {"network_disable", "true"},
                        {"local_cache", dir.path() + "/cache"}});
    filetest::WriteFile(dir / "pic.bmp", imagetest::ReadFixture("rgb24.bmp"));
    filetest::WriteFile(dir / "photo.jpg", imagetest::ReadFixture("small.jpg"));
  }
  void TearDown() override { DestroyTileServer(s); }
  bool Done(size_t calls) {
    return PumpUntil(s, [calls] { return g_calls.size() >= calls; });
  }
  filetest::TempDir dir;
  server::LocalServer* s = nullptr;
};

TEST_F(ImageRequests, FileWithoutExtensionIsFoundAndDecodedThenCleared) {
  // Only "pic.bmp" exists, so the loader has to find the extension by itself.
  s->LoadLocalImage(dir / "pic", Tagged(1), 0xFFFFFFFFu);
  ASSERT_TRUE(Done(1));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_TRUE(g_calls[0].success);
  EXPECT_GT(g_calls[0].width, 0u);
  EXPECT_TRUE(g_calls[0].pixels_nonzero);
}

TEST_F(ImageRequests, MemoryBlockIsDecodedAndNullOrEmptyDoNothing) {
  std::string jpeg = imagetest::ReadFixture("small.jpg");
  // A memory block has no file name to tell its type, so the format is passed along.
  s->LoadLocalImage(jpeg.data(), unsigned(jpeg.size()), image::Image::kJPEG, Tagged(1), 0xFFFFFFFFu);
  // This and the next two calls have nothing to load: no pointer, no bytes, no name. They are
  // dropped without a callback, not even a failed one.
  s->LoadLocalImage(nullptr, 10, image::Image::kJPEG, Tagged(2), 0);
  s->LoadLocalImage(jpeg.data(), 0, image::Image::kJPEG, Tagged(3), 0);
  s->LoadLocalImage("", Tagged(4), 0);
  ASSERT_TRUE(Done(1));
  // Lets a late report from one of the three dropped calls show up before the count is checked.
  for (int i = 0; i < 10; ++i) PumpUntil(s, [] { return true; });
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].id, 1);
  EXPECT_TRUE(g_calls[0].success);
}

// Missing and unknown files answer at once; an empty file fails when read;
// bytes that do not decode report success 0 (callers take it as "decoded").
TEST_F(ImageRequests, FailuresReportSuccessZero) {
  s->LoadLocalImage(dir / "none.bmp", Tagged(1), 0);
  // Nothing has been pumped, so the answer must have come from within LoadLocalImage.
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_FALSE(g_calls[0].success);
  EXPECT_TRUE(filetest::LoggedContaining("none.bmp was not found or is an unknown format!"));
  filetest::WriteFile(dir / "empty.bmp", "");
  filetest::WriteFile(dir / "broken.jpg", "not a jpeg at all");
  // The signature is that of a PNG but no valid chunk follows, so the file is recognised and then
  // fails to decode.
  filetest::WriteFile(dir / "pic.png", "\x89PNG\r\n\x1a\n....");
  s->LoadLocalImage(dir / "empty.bmp", Tagged(2), 0);
  s->LoadLocalImage(dir / "broken.jpg", Tagged(3), 0);
  s->LoadLocalImage(dir / "pic.png", Tagged(4), 0);
  // Four reports, counting the one that "none.bmp" gave at once.
  ASSERT_TRUE(Done(4));
  for (const Call& c : g_calls) EXPECT_FALSE(c.success) << c.id;
  EXPECT_TRUE(filetest::LoggedContaining("empty.bmp!"));
  EXPECT_TRUE(filetest::LoggedContaining("Failed to read"));
}

// A name inside a zip search path is read from the archive; an entry that
// does not hold the size it declares fails without allocating that size.
TEST_F(ImageRequests, ImagesInsideAZipSearchPath) {
  const std::string bmp = imagetest::ReadFixture("rgb24.bmp");
  filetest::MakePythonZip(dir / "data.zip", "media/pic.bmp", bmp, true);
  // The last argument makes the entry declare almost 4 GiB, though it holds only the small bitmap.
  filetest::MakePythonZip(dir / "claims.zip", "media/huge.bmp", bmp, true, 0xFFFFFFF0);
  // "/" binds tighter than "+", so this joins two full paths, with the ";" at the end of the first
  // as separator.
  core::FileMgr::AddSearchPath(dir / "data.zip;" + dir / "claims.zip", true);
  const long before = filetest::PeakResidentKiB();
  s->LoadLocalImage("media/pic", Tagged(1), 0xFFFFFFFFu);
  s->LoadLocalImage("media/huge", Tagged(2), 0xFFFFFFFFu);
  // The result is kept and checked only after the paths are removed: a failing ASSERT here would
  // return and leave them set for later tests.
  const bool done = Done(2);
  core::FileMgr::RemoveSearchPath(dir / "data.zip");
  core::FileMgr::RemoveSearchPath(dir / "claims.zip");
  ASSERT_TRUE(done);
  ASSERT_EQ(g_calls.size(), 2u);
  for (const Call& c : g_calls) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.success, c.id == 1);
    // The fixture is 5 by 3 pixels; the failed entry leaves the zeros from Call.
    EXPECT_EQ(c.width, c.id == 1 ? 5u : 0u);
    EXPECT_EQ(c.height, c.id == 1 ? 3u : 0u);
  }
  EXPECT_TRUE(filetest::LoggedContaining("Failed to read media/huge.bmp!"));
  // The limit is 64 MiB. Peak memory does not fall again, so even a short-lived allocation that
  // touched the declared size would show.
  EXPECT_LT(filetest::PeakResidentKiB() - before, 64 * 1024);
}

// A restart with pending requests: one callback each, from the copies; a
// memory block is decoded again.
TEST_F(ImageRequests, RestartGivesExactlyOneCallbackFromTheCopy) {
  std::string jpeg = imagetest::ReadFixture("small.jpg");
  // Paused first, so that both requests are still pending when Restart comes.
  s->SetPause(true);
  s->LoadLocalImage(dir / "pic.bmp", Tagged(1), 0);
  s->LoadLocalImage(jpeg.data(), unsigned(jpeg.size()), image::Image::kJPEG, Tagged(2), 0);
  PumpUntil(s, [] { return true; });
  s->Restart();
  // The terminated requests do not report a failure; their callbacks pass to the copies.
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(filetest::LoggedContaining("Image Load request \"Memory Block\" was terminated and will be restarted."));
  EXPECT_TRUE(filetest::LoggedContaining("pic.bmp\" was terminated and will be restarted."));
  // The test does not lift the pause itself, so the copies have to finish without a
  // SetPause(false).
  ASSERT_TRUE(Done(2));
  for (int i = 0; i < 10; ++i) PumpUntil(s, [] { return true; });
  ASSERT_EQ(g_calls.size(), 2u);
  for (const Call& c : g_calls) EXPECT_TRUE(c.success) << c.id;
}

}  // namespace
