// Where a model comes from: the cache beside the OBJ file while it is not
// older, else the OBJ file, after which the cache is written anew.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/file/file.mgr.h"
#include "framework/core/test/file.fixtures.h"
#include "quillmoor/scenegraph/model.cache.h"
#include "quillmoor/scenegraph/model.source.h"
#include "quillmoor/scenegraph/test/model.test.support.h"

namespace {

const std::vector<std::string> kCycle = {"lightcycle-low.obj", "lightcycle.mtl"};

void SetTime(const std::string& path, time_t seconds, long nanoseconds = 0) {
  timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool Logged(const std::string& message) {
  for (auto& line : filetest::Logged())
    if (line.msg == message) return true;
  return false;
}

TEST(ModelSource, TheCacheIsWrittenBesideTheObjAndReadBackTheSame) {
  filetest::CaptureLog();
  filetest::TempDir dir;
  modeltest::CopyModel("gltron", kCycle, dir.path());
  const std::string name = dir / "lightcycle-low";
  ModelData fromObj, fromCache;
  std::string folder;
  ASSERT_TRUE(LoadModelFiles(name, fromObj, folder));
  EXPECT_EQ(folder, dir.path() + "/");
  EXPECT_TRUE(Logged(name + ".model saved successfully.\n"));
  EXPECT_EQ(filetest::ListFiles(dir.path()),
            (std::vector<std::string>{"lightcycle-low.model", "lightcycle-low.obj", "lightcycle.mtl"}));

  filetest::Logged().clear();
  ASSERT_TRUE(LoadModelFiles(name, fromCache, folder));
  EXPECT_TRUE(Logged(name + ".model loaded successfully.\n"));
  EXPECT_FALSE(Logged("Loading " + name + ".obj...\n"));
  EXPECT_EQ(EncodeModelCache(fromCache), EncodeModelCache(fromObj));
}

TEST(ModelSource, TimesDecideBetweenCacheAndObj) {
  filetest::CaptureLog();
  struct Case {
    const char* name;
    long cacheSeconds, cacheNanoseconds;
    bool cacheUsed;
  } cases[] = {
      {"newer", 2000, 0, true},
      {"equal", 1000, 500, true},
      {"older", 999, 0, false},
      {"older by half a second", 1000, 0, false},  // the sub-second part counts
  };
  for (Case& c : cases) {
    filetest::TempDir dir;
    modeltest::CopyModel("gltron", kCycle, dir.path());
    const std::string name = dir / "lightcycle-low";
    ModelData model;
    std::string folder;
    ASSERT_TRUE(LoadModelFiles(name, model, folder));
    SetTime(name + ".obj", 1000, 500);
    SetTime(name + ".model", c.cacheSeconds, c.cacheNanoseconds);
    filetest::Logged().clear();
    ASSERT_TRUE(LoadModelFiles(name, model, folder)) << c.name;
    EXPECT_EQ(Logged("Loading " + name + ".obj...\n"), !c.cacheUsed) << c.name;
    EXPECT_EQ(Logged(name + ".model loaded successfully.\n"), c.cacheUsed) << c.name;
  }
}

TEST(ModelSource, ABadCacheStopsTheLoad) {
  filetest::CaptureLog();
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"version 3", [](std::string& b) { b[4] = 3; }},
      {"truncated", [](std::string& b) { b.resize(b.size() - 1); }},
      {"empty", [](std::string& b) { b.clear(); }},
  };
  for (Case& c : cases) {
    filetest::TempDir dir;
    modeltest::CopyModel("gltron", kCycle, dir.path());
    const std::string name = dir / "lightcycle-low";
    ModelData model;
    std::string folder;
    ASSERT_TRUE(LoadModelFiles(name, model, folder));
    std::string bytes = filetest::ReadFile(name + ".model");
    c.damage(bytes);
    filetest::WriteFile(name + ".model", bytes);
    SetTime(name + ".obj", 1000);
    SetTime(name + ".model", 2000);
    filetest::Logged().clear();
    EXPECT_FALSE(LoadModelFiles(name, model, folder)) << c.name;
    EXPECT_TRUE(model.meshes.empty()) << c.name;
    EXPECT_TRUE(Logged(name + ".model failed to load.\n")) << c.name;
    EXPECT_FALSE(Logged("Loading " + name + ".obj...\n")) << c.name;
  }
}

// A FIFO in place of the cache, the OBJ file or its library would block the
// load in its open for good: each is refused as no regular file, the cache
// leaving the OBJ file to read (whose new cache replaces the FIFO), the OBJ
// file failing the load, the library leaving the default material. Should a
// load open a FIFO waiting for a writer, a watchdog opens the other end and
// lets it go, so a fault fails the test instead of hanging it.
TEST(ModelSource, AFifoInPlaceOfAModelFileIsRefusedWithoutBlocking) {
  filetest::CaptureLog();
  struct Case {
    const char* name;
    const char* fifo;  // replaces this file of the model
    bool loads;
    const char* logged;  // besides the refusal
  } cases[] = {
      {"the cache", "lightcycle-low.model", true, ".model failed to load.\n"},
      {"the OBJ file", "lightcycle-low.obj", false, ".obj failed to load.\n"},
      {"the library", "lightcycle.mtl", true, ".model saved successfully.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    filetest::TempDir dir;
    modeltest::CopyModel("gltron", kCycle, dir.path());
    const std::string name = dir / "lightcycle-low";
    ModelData model;
    std::string folder;
    if (std::string(c.fifo).find(".model") != std::string::npos) {
      ASSERT_TRUE(LoadModelFiles(name, model, folder));
    }
    const std::string fifo = dir / c.fifo;
    ASSERT_EQ(unlink(fifo.c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    filetest::Logged().clear();
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      while (!done) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // succeeds only while a reader waits
        if (fd >= 0) close(fd);
        usleep(10000);
      }
    });
    const bool loaded = LoadModelFiles(name, model, folder);
    done = true;
    watchdog.join();
    EXPECT_EQ(loaded, c.loads);
    EXPECT_TRUE(Logged(fifo + " is no regular file; not opened.\n"));
    EXPECT_TRUE(Logged(name + c.logged));
    if (c.loads) {
      EXPECT_FALSE(model.meshes.empty());
      struct stat st;
      ASSERT_EQ(stat((name + ".model").c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));  // the cache is a file again
    }
  }
}

TEST(ModelSource, MissingFilesGiveAnEmptyModelSilently) {
  filetest::TempDir dir;
  ModelData model;
  std::string folder;
  EXPECT_FALSE(LoadModelFiles(dir / "nothing", model, folder));
  EXPECT_TRUE(model.meshes.empty());
  EXPECT_TRUE(filetest::ListFiles(dir.path()).empty());
}

TEST(ModelSource, AModelFoundThroughTheSearchPathsUsesItsOwnFolder) {
  filetest::TempDir dir;
  modeltest::CopyModel("gltron", kCycle, dir.path());
  core::FileMgr::AddSearchPath(dir.path(), false);
  ModelData model;
  std::string folder;
  EXPECT_TRUE(LoadModelFiles("lightcycle-low", model, folder));
  core::FileMgr::RemoveSearchPath(dir.path());
  EXPECT_EQ(folder, dir.path() + "/");
  EXPECT_EQ(model.meshes.size(), 3u);  // the library was found beside it
  EXPECT_NE(model.meshes[0].diffuse[0], 1.0f);
  EXPECT_TRUE(filetest::Exists(dir / "lightcycle-low.model"));
}

TEST(ModelSource, AFolderThatCannotBeWrittenStillGivesTheModel) {
  filetest::TempDir dir;
  modeltest::CopyModel("gltron", kCycle, dir.path());
  dir.ShareWithOthers();
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  int status = filetest::RunUnprivileged([&] {
    filetest::CaptureLog();
    ModelData model;
    std::string folder;
    EXPECT_TRUE(LoadModelFiles(dir / "lightcycle-low", model, folder));
    EXPECT_EQ(model.meshes.size(), 3u);
    EXPECT_TRUE(Logged(dir / "lightcycle-low.model failed to save.\n"));
  });
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(filetest::ListFiles(dir.path()), kCycle);
}

}  // namespace
