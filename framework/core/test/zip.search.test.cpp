// Search paths over folders, zip archives and memory; reading, extracting and
// unpacking zip entries, hostile archives included.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "framework/core/file/file.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/test/file.fixtures.h"

using core::File;
using core::FileMgr;
using filetest::ReadFile;
using filetest::WriteFile;

namespace {

// Makes repeatable test data. i * 31 alone repeats every 256 bytes; mixing in i >> 5 changes it
// every 32 bytes and stretches the cycle to 8192, so a block read from the wrong place within that
// span shows up. At i = 32, 992 ^ 1 = 993, stored as 0xe1.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31) ^ (i >> 5));
  return s;
}

// Points HOME and the current path into a temporary folder. The search-path list belongs to
// FileMgr, not to the fixture, and nothing here clears it, so cases that compare the whole list
// need a process in which no other case has added to it.
struct ZipTest : testing::Test {
  filetest::TempDir dir;
  std::string bundle;
  void SetUp() override {
    setenv("HOME", dir.path().c_str(), 1);
    bundle = dir / "bundle";
    mkdir(bundle.c_str(), 0700);
    FileMgr::SetCurrentPath(bundle);
  }
  // The listed paths in search order, without their flags.
  std::vector<std::string> Paths() {
    std::vector<std::string> out;
    for (const auto& p : FileMgr::GetSearchPaths()) out.push_back(p.path);
    return out;
  }
};

TEST_F(ZipTest, SearchPathOrderAndDuplicates) {
  mkdir((dir / "a").c_str(), 0700);
  mkdir((dir / "b").c_str(), 0700);
  // With false each path goes to the front in turn, so the later b ends up ahead of a; with true,
  // as below, paths go to the end.
  FileMgr::AddSearchPath(dir / "a;" + dir / "b", false);
  EXPECT_EQ(Paths(), (std::vector<std::string>{dir / "b", dir / "a"}));
  filetest::CaptureLog();
  // The blank part before the semicolon adds no path and no warning; only c does.
  FileMgr::AddSearchPath(" ;" + dir / "c", true);
  EXPECT_EQ(Paths(), (std::vector<std::string>{dir / "b", dir / "a", dir / "c"}));
  ASSERT_EQ(filetest::Logged().size(), 1u);  // c is missing: kept, warned about
  EXPECT_EQ(filetest::Logged()[0].msg, "path \"" + dir / "c" + "\" was not found!\n");
  EXPECT_EQ(filetest::Logged()[0].src, "filemgr");
  EXPECT_EQ(filetest::Logged()[0].sev, 3);
  // Both spellings reduce to the listed a, though no folder x exists, so neither adds an entry nor
  // moves the old one.
  FileMgr::AddSearchPath(dir / "a/", true);
  FileMgr::AddSearchPath(dir / "x/../a", false);
  EXPECT_EQ(Paths().size(), 3u);
  // Index 2 is the missing c: it has the usable flag without the zip flag, the reverse of the
  // plain file added next.
  EXPECT_EQ(FileMgr::GetSearchPaths()[2].flags, unsigned(FileMgr::kUsable));

  WriteFile(dir / "notzip", "plain text");
  FileMgr::AddSearchPath(dir / "notzip", true);
  EXPECT_EQ(FileMgr::GetSearchPaths()[3].flags, unsigned(FileMgr::kZip));  // kept, unusable

  // Removal tidies the path as adding does, so another spelling finds the entry; removing an
  // unlisted path changes nothing.
  FileMgr::RemoveSearchPath(dir / "a/./");
  EXPECT_EQ(Paths(), (std::vector<std::string>{dir / "b", dir / "c", dir / "notzip"}));
  FileMgr::RemoveSearchPath(dir / "never");
  EXPECT_EQ(Paths().size(), 3u);
}

TEST_F(ZipTest, ResolutionPrecedence) {
  filetest::MakeZip(dir / "data.zip", {{"both.txt", "from zip"}, {"only.txt", "zip only"}, {"maps/w.qmp", "world"}});
  mkdir((dir / "folder").c_str(), 0700);
  WriteFile(dir / "folder/only.txt", "folder");
  WriteFile(dir / "folder/f.txt", "in folder");
  WriteFile(bundle + "/both.txt", "bundle");
  FileMgr::AddSearchPath(dir / "folder", false);
  FileMgr::AddSearchPath(dir / "data.zip", false);  // searched first

  File f;
  f.SetPath("both.txt");
  EXPECT_EQ(f.GetAbsolutePath(), bundle + "/both.txt");  // the full path wins
  EXPECT_FALSE(f.IsZipEntry());

  f.SetPath("only.txt");
  // For an entry the File reports the bare name, and IsZipEntry tells it from a file on disk;
  // FileMgr's function instead joins the archive's path and the name. Code that opens the returned
  // path must check which case it has.
  EXPECT_EQ(f.GetAbsolutePath(), "only.txt");
  EXPECT_TRUE(f.IsZipEntry());
  EXPECT_EQ(FileMgr::GetAbsolutePath("only.txt", nullptr), dir / "data.zip/only.txt");

  f.SetPath("f.txt");
  EXPECT_EQ(f.GetAbsolutePath(), dir / "folder/f.txt");
  EXPECT_FALSE(f.IsZipEntry());  // the earlier binding is dropped
  // A name found nowhere comes back unchanged, so the returned text alone does not show that a
  // file exists.
  EXPECT_EQ(FileMgr::GetAbsolutePath("ONLY.TXT", nullptr), "ONLY.TXT");  // case-sensitive
  EXPECT_EQ(FileMgr::GetAbsolutePath("//srv/x", nullptr), "//srv/x");
  EXPECT_TRUE(f.Exists());
  f.SetPath("nothing");
  EXPECT_FALSE(f.Exists());
}

TEST_F(ZipTest, ReadingAnEntry) {
  std::string body = Pattern(10000);
  filetest::MakeZip(dir / "d.zip", {{"maps/w.bin", body}});
  FileMgr::AddSearchPath(dir / "d.zip", true);
  File f;
  f.SetPath("maps/w.bin");
  EXPECT_EQ(f.GetFileSize(), 10000u);  // before opening: resolves and binds
  ASSERT_TRUE(f.OpenReadOnly(true));   // no memory copy for entries
  EXPECT_EQ(f.GetFileSize(), 10000u);
  std::string got(4000, '\0');
  ASSERT_EQ(f.Read(4000, &got[0]), 4000u);
  // Seeking in an entry does nothing but return the current offset, even for a seek to the
  // beginning; reading again from the start needs another way.
  EXPECT_EQ(f.Seek(100), 4000u);  // no movement: the decompressed offset
  EXPECT_EQ(f.SeekFromBegin(0), 4000u);
  EXPECT_EQ(f.Peek(), 4000u);
  EXPECT_EQ(f.Write(3, "abc"), 0u);
  got.resize(12000);
  // Of 10000 bytes 4000 are read, so asking for 8000 gives the remaining 6000. The buffer is first
  // grown to 12000 to have room for the full request.
  EXPECT_EQ(f.Read(8000, &got[4000]), 6000u);
  got.resize(10000);
  EXPECT_EQ(got, body);
  EXPECT_EQ(f.Map(), nullptr);
}

TEST_F(ZipTest, TwoFilesOfOneArchiveReadInTurn) {
  std::string one = Pattern(9000), two = std::string(9000, 'z');
  filetest::MakeZip(dir / "d.zip", {{"one", one}, {"two", two}});
  FileMgr::AddSearchPath(dir / "d.zip", true);
  File a, b;
  a.SetPath("one");
  b.SetPath("two");
  ASSERT_TRUE(a.OpenReadOnly(false));
  ASSERT_TRUE(b.OpenReadOnly(false));
  std::string ga(9000, '\0'), gb(9000, '\0');
  // Nine rounds of 1000 bytes alternate between the two files. Each needs its own position and
  // decompression state; sharing either through the archive would mix the contents or cut a read
  // short.
  for (size_t at = 0; at < 9000; at += 1000) {
    ASSERT_EQ(a.Read(1000, &ga[at]), 1000u);
    ASSERT_EQ(b.Read(1000, &gb[at]), 1000u);
  }
  EXPECT_EQ(ga, one);
  EXPECT_EQ(gb, two);
}

TEST_F(ZipTest, UnzipExtractsByteIdenticalCopies) {
  std::string body = Pattern(20000);
  filetest::MakeZip(dir / "d.zip", {{"deep/er/x.bin", body}});
  FileMgr::AddSearchPath(dir / "d.zip", true);
  File f;
  f.SetPath("deep/er/x.bin");
  EXPECT_EQ(f.Unzip(dir / "out"), dir / "out/deep/er/x.bin");
  EXPECT_EQ(ReadFile(dir / "out/deep/er/x.bin"), body);
  // Without an argument the target lies under HOME, which SetUp pointed at the temporary folder.
  EXPECT_EQ(f.Unzip(), dir / "tmp/quillmoor_temp/deep/er/x.bin");

  File none;
  none.SetPath("not/in/any");
  EXPECT_EQ(none.Unzip(dir / "out2"), "");
  // An unresolved name must fail before the target folder is created.
  EXPECT_FALSE(filetest::Exists(dir / "out2"));
}

TEST_F(ZipTest, UnzipAllOfAToolMadeArchive) {
  mkdir((dir / "src").c_str(), 0700);
  mkdir((dir / "src/folder").c_str(), 0700);
  WriteFile(dir / "src/folder/a.txt", "alpha");
  WriteFile(dir / "src/b.bin", Pattern(5000));
  WriteFile(dir / "src/empty", "");
  filetest::MakeZipWithTool(dir / "src", dir / "tool.zip", "folder b.bin empty");
  FileMgr::AddSearchPath(dir / "tool.zip", true);  // already a search path

  qm::vector<qm::string> paths;
  ASSERT_TRUE(FileMgr::UnzipAll(paths, dir / "tool.zip", dir / "out"));
  // Sorted because the tool decides the order of the entries.
  std::sort(paths.begin(), paths.end());
  // The zero-length file is not in the list, yet the call succeeds, so a caller cannot take the
  // list as every name in the archive.
  EXPECT_EQ(paths, (qm::vector<qm::string>{dir / "out/b.bin", dir / "out/folder/a.txt"}));
  EXPECT_EQ(ReadFile(dir / "out/folder/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(dir / "out/b.bin"), Pattern(5000));
  // UnzipAll takes the archive off the search paths when it ends, even though the caller had added
  // it beforehand.
  EXPECT_TRUE(FileMgr::GetSearchPaths().empty());

  EXPECT_FALSE(FileMgr::UnzipAll(paths, dir / "missing.zip", dir / "out"));
  // The list still held two paths from the first call; a failing call empties it.
  EXPECT_TRUE(paths.empty());
}

TEST_F(ZipTest, UnzipAllExtractsEntriesThatAProgramFileShadows) {
  // The same name beside the program wins when names are resolved; unpacking
  // still takes every entry from the archive.
  filetest::MakeZip(dir / "d.zip", {{"same.txt", "from zip"}, {"other.txt", "other"}});
  WriteFile(bundle + "/same.txt", "bundle");
  qm::vector<qm::string> paths;
  ASSERT_TRUE(FileMgr::UnzipAll(paths, dir / "d.zip", dir / "out"));
  // Not sorted here: the paths come in the order the entries were written.
  EXPECT_EQ(paths, (qm::vector<qm::string>{dir / "out/same.txt", dir / "out/other.txt"}));
  EXPECT_EQ(ReadFile(dir / "out/same.txt"), "from zip");
  EXPECT_EQ(ReadFile(bundle + "/same.txt"), "bundle");
  EXPECT_TRUE(FileMgr::GetSearchPaths().empty());
}

TEST_F(ZipTest, HostileEntryNamesStayInsideTheTarget) {
  filetest::MakeZip(dir / "evil.zip", {{"../escaped", "x"},
                                       {"a/../../escaped2", "x"},
                                       {"..\\escaped3", "x"},
                                       {"/abs/inside", "fine"},
                                       {"ok.txt", "ok"}});
  filetest::CaptureLog();
  qm::vector<qm::string> paths;
  // One refused entry makes the result false, but the others are still unpacked and listed, so
  // false does not mean that nothing was written.
  EXPECT_FALSE(FileMgr::UnzipAll(paths, dir / "evil.zip", dir / "box/target"));
  std::sort(paths.begin(), paths.end());
  // The leading slash of "/abs/inside" is dropped, which puts the entry below the target instead
  // of at the root of the file system.
  EXPECT_EQ(paths, (qm::vector<qm::string>{dir / "box/target/abs/inside", dir / "box/target/ok.txt"}));
  // Lists the target's parent, because "../escaped" and "a/../../escaped2" would both land there,
  // one level above the target.
  EXPECT_EQ(filetest::ListFiles(dir / "box"), (std::vector<std::string>{"target/abs/inside", "target/ok.txt"}));
  EXPECT_TRUE(filetest::LoggedContaining("../escaped: zip entry leaves the target folder"));
}

TEST_F(ZipTest, DamagedArchivesFailLoudlyAndLeaveNothing) {
  std::string body = Pattern(50000);
  filetest::MakeZip(dir / "good.zip", {{"big.bin", body}});
  std::string bytes = ReadFile(dir / "good.zip");

  // Truncated: the central directory is gone.
  WriteFile(dir / "cut.zip", bytes.substr(0, bytes.size() / 2));
  qm::vector<qm::string> paths;
  EXPECT_FALSE(FileMgr::UnzipAll(paths, dir / "cut.zip", dir / "out"));
  EXPECT_TRUE(paths.empty());

  // Corrupt data with an intact directory: the checksum catches it.
  std::string bad = bytes;
  // The fixed local header takes 30 bytes and the name 7, so offset 200 lies well past them. XOR
  // with a non-zero value changes every byte in the range.
  for (size_t i = 200; i < 400; ++i) bad[i] = static_cast<char>(bad[i] ^ 0x5a);
  WriteFile(dir / "bad.zip", bad);
  filetest::CaptureLog();
  EXPECT_FALSE(FileMgr::UnzipAll(paths, dir / "bad.zip", dir / "out"));
  EXPECT_TRUE(paths.empty());
  // The damage may show only after part of the data has been written, so the unfinished output
  // must be gone as well.
  EXPECT_TRUE(filetest::ListFiles(dir / "out").empty());
  EXPECT_TRUE(filetest::LoggedContaining("big.bin: damaged zip entry or failed write; not extracted"));
  EXPECT_TRUE(FileMgr::GetSearchPaths().empty());
}

TEST_F(ZipTest, UnzipIntoAReadOnlyFolderFails) {
  dir.ShareWithOthers();
  filetest::MakeZip(dir / "d.zip", {{"x", "data"}});
  mkdir((dir / "ro").c_str(), 0555);
  // The umask can take bits away from the mode given to mkdir; chmod sets it exactly, which
  // matters most for the 0777 below.
  chmod((dir / "ro").c_str(), 0555);
  mkdir((dir / "rw").c_str(), 0700);
  chmod((dir / "rw").c_str(), 0777);  // the same archive unpacks where writing is allowed
  // Root is not held back by permission bits and could write into the 0555 folder, so the calls
  // run without privileges.
  EXPECT_EQ(filetest::RunUnprivileged([&] {
    qm::vector<qm::string> paths;
    EXPECT_FALSE(FileMgr::UnzipAll(paths, dir / "d.zip", dir / "ro"));
    EXPECT_TRUE(paths.empty());
    EXPECT_TRUE(FileMgr::UnzipAll(paths, dir / "d.zip", dir / "rw"));
    EXPECT_EQ(paths.size(), 1u);
  }), 0);
  EXPECT_TRUE(filetest::ListFiles(dir / "ro").empty());
  EXPECT_EQ(ReadFile(dir / "rw/x"), "data");
}

TEST_F(ZipTest, FindFilesOverSearchPathsSkipsArchives) {
  mkdir((dir / "p1").c_str(), 0700);
  mkdir((dir / "p2").c_str(), 0700);
  WriteFile(dir / "p1/a.pack", "1");
  WriteFile(dir / "p2/b.pack", "2");
  filetest::MakeZip(dir / "z.zip", {{"c.pack", "3"}});
  FileMgr::AddSearchPath(dir / "p1;" + dir / "z.zip;" + dir / "p2;" + dir / "gone", true);
  std::vector<std::string> found;
  FileMgr::FindFiles("*.pack", [&](const qm::string& p) { found.push_back(p); }, false);
  // The order follows the search paths. Neither the archive nor the missing folder between and
  // after the two real ones stops the search.
  EXPECT_EQ(found, (std::vector<std::string>{dir / "p1/a.pack", dir / "p2/b.pack"}));
}

TEST_F(ZipTest, ResolvingWhileTheListChanges) {
  filetest::MakeZip(dir / "d.zip", {{"e.txt", "entry"}});
  mkdir((dir / "f").c_str(), 0700);
  WriteFile(dir / "f/g.txt", "g");
  FileMgr::AddSearchPath(dir / "f", true);
  std::thread changer([&] {
    for (int i = 0; i < 200; ++i) {
      // Alternates between the end and the front of the list, so the folder's own position keeps
      // shifting while the other thread resolves names.
      FileMgr::AddSearchPath(dir / "d.zip", (i & 1) != 0);
      FileMgr::RemoveSearchPath(dir / "d.zip");
    }
  });
  for (int i = 0; i < 200; ++i) {
    File f;
    f.SetPath("e.txt");
    // Either outcome is right, as the archive may be off the list at that moment. Once open,
    // though, the entry must give all 5 bytes even if the archive is removed before the read.
    if (f.OpenReadOnly(false)) {
      char buf[8];
      EXPECT_EQ(f.Read(8, buf), 5u);
    }
    // The folder never leaves the list, so this name must resolve on every pass, whatever happens
    // to the archive beside it.
    EXPECT_EQ(FileMgr::GetAbsolutePath("g.txt", nullptr), dir / "f/g.txt");
  }
  changer.join();
  // Once the list is still again, the archive resolves whenever it is listed.
  FileMgr::AddSearchPath(dir / "d.zip", true);
  File f;
  f.SetPath("e.txt");
  ASSERT_TRUE(f.OpenReadOnly(false));
  char buf[8];
  EXPECT_EQ(f.Read(8, buf), 5u);
  EXPECT_EQ(std::string(buf, 5), "entry");
}

}  // namespace
