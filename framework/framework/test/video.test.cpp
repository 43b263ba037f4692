// The video component: streams record their source and never open; the
// scriptable classes answer through the exported C interface.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/api/context.h"
#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/api/registry.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/core/global.h"
#include "framework/framework/framework.capi.h"
#include "framework/framework/opengl/texture.object.h"
#include "framework/framework/video/video.api.h"
#include "framework/framework/video/video.stream.h"

namespace {

// Method ids are plain numbers sent through qmSend and counted from 1 for each class separately.
// kGetVideoStream and kSetSource are therefore both 1, and only the receiving handle tells them
// apart.
enum { kGetVideoStream = 1 };
enum { kSetSource = 1, kSetSpeed, kSeek, kGetNativeFrameRate, kGetTotalFrameCount, kGetCurrentFrame };

// Scans the registry for the id that qmVideoManager is allocated by. 0 doubles as the answer for
// an unknown name, so callers treat a nonzero id as proof that the class is registered.
unsigned ClassId(const char* name) {
  for (unsigned id = 0; id < APIManager::classCount(); ++id) {
    const qmClassInfo* info = APIManager::classInfo(id);
    if (info && info->name == name) return id;
  }
  return 0;
}

// An empty string means that the context holds no error, so comparing with "" checks for success.
std::string Error(qmHandle ctx) {
  auto* c = static_cast<qmAPIContext*>(APIManager::objectForHandle(ctx));
  return c->hasError() ? std::string(c->errorMessage().c_str()) : std::string();
}

struct VideoApi : testing::Test {
  void SetUp() override {
    qmInit();
    ASSERT_EQ(qmInitCore(), 1);
    ASSERT_EQ(qmInitFramework(), 1);
    video::VideoMgr::Initialize();
    ctx = qmCreateContext();
  }
  // One test has already shut the component down by the time this runs, so Shutdown has to
  // tolerate a second call.
  void TearDown() override { video::VideoMgr::Shutdown(); }
  // Allocates a manager object, then asks it for a stream. Both answers arrive in the result
  // attribute of the context, so the manager handle has to be read before the second send replaces
  // it.
  qmHandle Stream(const char* source) {
    qmHandle manager = 0;
    qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", ClassId("qmVideoManager"));
    manager = qmGeti(ctx, ctx, QM_ATTR_RESULT);
    qmSend(ctx, manager, kGetVideoStream, "*", source);
    return qmGeti(ctx, ctx, QM_ATTR_RESULT);
  }
  qmHandle ctx = 0;
};

TEST_F(VideoApi, ClassesRegisteredByTheFrameworkStart) {
  const unsigned manager = ClassId("qmVideoManager"), stream = ClassId("qmVideoStream");
  ASSERT_NE(manager, 0u);
  // Consecutive ids show that the two classes are registered one right after the other, manager
  // first.
  EXPECT_EQ(stream, manager + 1);
  EXPECT_EQ(global::rscmgr->GetExisting("component://framework/video"), global::videomgr);
}

TEST_F(VideoApi, AStreamRecordsItsSourceAndAnswersZero) {
  qmHandle s = Stream("movie.avi");
  ASSERT_NE(s, 0u);
  qmSend(ctx, s, kSetSource, "*", "movie.avi");
  EXPECT_EQ(Error(ctx), "");
  auto* object = static_cast<qmVideoStream*>(APIManager::objectForHandle(s));
  // The script object holds its stream as an untyped pointer, so the cast has to name the type
  // that was stored there.
  auto* stream = static_cast<video::VideoStream*>(object->stream);
  ASSERT_NE(stream, nullptr);
  // Only a substring is looked for, so a path with a folder in front of the name passes too.
  EXPECT_NE(std::string(stream->GetRecordedPath()).find("movie.avi"), std::string::npos);
  qmSend(ctx, s, kSetSpeed, "f", 2.0);
  qmSend(ctx, s, kSeek, "f", 1e300);  // out of range: a defined frame
  for (unsigned method : {kGetNativeFrameRate, kGetTotalFrameCount, kGetCurrentFrame}) {
    qmSend(ctx, s, method, "");
    EXPECT_EQ(qmGetf(ctx, ctx, QM_ATTR_RESULT), 0.0) << method;
  }
}

TEST_F(VideoApi, WithoutAStreamEveryMethodSaysSo) {
  // This has to come before Stream(): the manager then still hands out a valid handle, but the
  // object behind it has no native stream, which is the state each call below must report.
  video::VideoMgr::Shutdown();  // no component: the lookup fails
  qmHandle s = Stream("movie.avi");
  ASSERT_NE(s, 0u);
  for (unsigned method : {kGetNativeFrameRate, kGetTotalFrameCount, kGetCurrentFrame}) {
    qmSend(ctx, s, method, "");
    EXPECT_EQ(Error(ctx), "Stream has not been initialized.") << method;
  }
  qmSend(ctx, s, kSetSource, "*", "x.avi");
  EXPECT_EQ(Error(ctx), "Stream has not been initialized.");
}

TEST(VideoStream, LiveParametersAndTheExtensionOfTheFileName) {
  struct Case {
    const char* source;
    bool recorded, live;
    // The parameters are single bytes, so a larger number keeps only its low eight bits: 300
    // becomes 300 - 256 = 44 in the second row. A live name without numbers gives three zeros.
    uint8_t params[3];
  };
  const Case cases[] = {
      {"/tmp/cam.live.1.2.3", true, true, {1, 2, 3}},
      {"/tmp/cam.live.1.300.3", true, true, {1, 44, 3}},
      {"/tmp/cam.live", true, true, {0, 0, 0}},
      {"/tmp/x.videostream.avi", false, false, {0, 0, 0}},
      {"/tmp/x.app/cam.live.7.8.9", true, true, {7, 8, 9}},  // a dot in a folder name is not the extension
      {"/tmp/.hidden/clip.avi", true, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    video::VideoStream stream;
    stream.Bind(c.source);
    // GetRecordedPath() returns null for a source that Bind did not accept, as in the
    // ".videostream.avi" row.
    EXPECT_EQ(stream.GetRecordedPath() != nullptr, c.recorded) << c.source;
    EXPECT_EQ(stream.IsLive(), c.live) << c.source;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(stream.GetLiveParams()[i], c.params[i]) << c.source << " " << i;
    EXPECT_EQ(stream.GetSourceInfo(), nullptr);
    EXPECT_EQ(stream.GetPlaybackInfo(), nullptr);
  }
}

// A clip found inside a zip search path is recorded by its name, which
// opens the entry again.
TEST(VideoStream, AClipFoundInAZipKeepsItsName) {
  filetest::TempDir dir;
  filetest::MakeZip(dir / "clips.zip", {{"clips/cam.avi", "not really a film"}});
  core::FileMgr::AddSearchPath(dir / "clips.zip", false);
  video::VideoStream stream;
  stream.Bind("clips/cam.avi");
  // Search paths are shared by the whole process. Removing this one before the assertions keeps a
  // failed ASSERT, which returns at once, from leaving it behind for later tests.
  core::FileMgr::RemoveSearchPath(dir / "clips.zip");
  ASSERT_NE(stream.GetRecordedPath(), nullptr);
  EXPECT_STREQ(stream.GetRecordedPath(), "clips/cam.avi");
}

TEST(VideoTexture, AVideoNameBindsAStreamAndStaysEmpty) {
  video::VideoMgr::Initialize();
  opengl::TextureObject texture;
  // The name ends in ".png", yet the ".avi" before it is enough to have a stream bound.
  texture.Setup("clip.avi.png");
  ASSERT_NE(texture.GetVideo(), nullptr);
  EXPECT_NE(static_cast<video::VideoStream*>(texture.GetVideo())->GetRecordedPath(), nullptr);
  EXPECT_EQ(texture.GetName(), 0u);
  texture.Update();  // no playback information: empty
  EXPECT_EQ(texture.GetName(), 0u);
  // The first texture still holds its stream here and is destroyed only at the end of the test, so
  // a stream has to survive the shutdown of its component.
  video::VideoMgr::Shutdown();
  opengl::TextureObject without;
  without.Setup("clip.avi");  // no component: no stream, an empty texture
  EXPECT_EQ(without.GetVideo(), nullptr);
}

}  // namespace
