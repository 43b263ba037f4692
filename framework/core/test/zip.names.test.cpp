// Entry names a zip archive can hold but the reader must not trust: NULs,
// duplicates and over-long names; and finding entries without a search.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "framework/core/file/file.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/test/file.fixtures.h"

using core::File;
using core::FileMgr;
using filetest::ReadFile;

namespace {

struct ZipNames : testing::Test {
  filetest::TempDir dir;
  void SetUp() override {
    setenv("HOME", dir.path().c_str(), 1);
    mkdir((dir / "bundle").c_str(), 0700);
    FileMgr::SetCurrentPath(dir / "bundle");
    filetest::CaptureLog();
  }
  void TearDown() override {
    for (const auto& p : FileMgr::GetSearchPaths()) FileMgr::RemoveSearchPath(p.path);
  }
  // The entry's bytes read through the search paths, or "<missing>".
  std::string Read(const std::string& name) {
    File f;
    f.SetPath(name);
    if (!f.OpenReadOnly(false)) return "<missing>";
    std::string got(64, '\0');
    got.resize(f.Read(got.size(), &got[0]));
    return got;
  }
};

// The writer takes C strings, so a NUL goes in by patching "#" in the names
// (local and central headers alike) once the archive is written.
void MakeZipWithNul(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  filetest::MakeZip(path, entries);
  std::string bytes = ReadFile(path);
  std::replace(bytes.begin(), bytes.end(), '#', '\0');
  filetest::WriteFile(path, bytes);
}

TEST_F(ZipNames, NulAndDuplicateNamesNameOneEntryEverywhere) {
  // "x.txt<NUL>shadow" comes first: compared as a C string it would be x.txt.
  MakeZipWithNul(dir / "d.zip", {{"x.txt#shadow", "shadow"},
                                 {"x.txt", "real"},
                                 {"dup.txt", "first"},
                                 {"dup.txt", "second"},
                                 {"sub//same", "one"},
                                 {"sub/same", "two"}});
  FileMgr::AddSearchPath(dir / "d.zip", true);
  EXPECT_EQ(Read("x.txt"), "real");
  EXPECT_EQ(Read("dup.txt"), "first");
  EXPECT_TRUE(filetest::LoggedContaining("has a NUL in its name; skipped"));
  EXPECT_TRUE(filetest::LoggedContaining("\"dup.txt\" has the name of an earlier entry; skipped"));

  qm::vector<qm::string> paths;
  EXPECT_FALSE(FileMgr::UnzipAll(paths, dir / "d.zip", dir / "out"));  // not every entry came out
  EXPECT_EQ(paths, (qm::vector<qm::string>{dir / "out/x.txt", dir / "out/dup.txt", dir / "out/sub//same"}));
  EXPECT_EQ(filetest::ListFiles(dir / "out"), (std::vector<std::string>{"dup.txt", "sub/same", "x.txt"}));
  EXPECT_EQ(ReadFile(dir / "out/x.txt"), "real");
  EXPECT_EQ(ReadFile(dir / "out/dup.txt"), "first");
  EXPECT_EQ(ReadFile(dir / "out/sub/same"), "one");
  EXPECT_TRUE(filetest::LoggedContaining("\"sub/same\" would overwrite an extracted file; skipped"));
}

TEST_F(ZipNames, OverLongNamesAreSkippedAndTheRestStaysUsable) {
  const std::string longest(255, 'm'), tooLong(256, 'l'), huge(2000, 'h');
  filetest::MakeZip(dir / "d.zip", {{tooLong, "256"}, {"ok.txt", "ok"}, {huge, "2000"}, {longest, "255"}});
  FileMgr::AddSearchPath(dir / "d.zip", true);
  ASSERT_EQ(FileMgr::GetSearchPaths().size(), 1u);
  EXPECT_EQ(FileMgr::GetSearchPaths()[0].flags & FileMgr::kUsable, unsigned(FileMgr::kUsable));
  EXPECT_EQ(Read("ok.txt"), "ok");
  EXPECT_EQ(Read(longest), "255");
  EXPECT_EQ(Read(tooLong), "<missing>");
  EXPECT_TRUE(filetest::LoggedContaining("zip entry 0 \"" + tooLong.substr(0, 255) +
                                         "\" has a name longer than 255 bytes; skipped"));
  EXPECT_TRUE(filetest::LoggedContaining("zip entry 2 \"" + huge.substr(0, 255) + "\" has a name longer"));

  qm::vector<qm::string> paths;
  EXPECT_FALSE(FileMgr::UnzipAll(paths, dir / "d.zip", dir / "out"));
  EXPECT_EQ(filetest::ListFiles(dir / "out"), (std::vector<std::string>{longest, "ok.txt"}));
  EXPECT_EQ(paths.size(), 2u);
}

// Opening an entry goes straight to it: the last of many entries opens about
// as fast as the first (a search by name walks every entry before it).
TEST_F(ZipNames, OpeningAnEntryDoesNotWalkTheDirectory) {
  const int kEntries = 10000;
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < kEntries; ++i) entries.emplace_back("e" + std::to_string(i), "x");
  filetest::MakeZip(dir / "many.zip", entries);
  FileMgr::AddSearchPath(dir / "many.zip", true);
  auto openTime = [&](const std::string& name) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Read(name), "x");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // The best of rounds that take turns: a stall of a busy machine slows both
  // names alike or only some rounds of one.
  double first = 1e9, last = 1e9;
  for (int round = 0; round < 7; ++round) {
    first = std::min(first, openTime("e0"));
    last = std::min(last, openTime("e" + std::to_string(kEntries - 1)));
  }
  EXPECT_LT(last, 10 * first) << "first " << first << " s, last " << last << " s";
}

}  // namespace
