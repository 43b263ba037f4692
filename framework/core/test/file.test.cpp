// core::File over descriptors and memory copies, and the file manager's
// file-system functions.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "framework/core/file/file.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/test/file.fixtures.h"

using core::File;
using core::FileMgr;
using filetest::ReadFile;
using filetest::WriteFile;

namespace {

// HOME and the current path belong to the whole process, so each test points them at its own fresh
// folder. A test may change or unset them, as the next SetUp sets both again.
struct FileTest : testing::Test {
  filetest::TempDir dir;
  void SetUp() override {
    setenv("HOME", dir.path().c_str(), 1);
    FileMgr::SetCurrentPath(dir.path());
  }
};

TEST_F(FileTest, MemoryCopyReadsExactlyTheFile) {
  WriteFile(dir / "ten", "0123456789");
  File f;
  f.SetPath("ten");  // relative: resolved against the bundle folder
  ASSERT_TRUE(f.OpenReadOnly(true));
  char c;
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(f.Read(1, &c), 1u);
    EXPECT_EQ(c, '0' + i);
  }
  EXPECT_EQ(f.Read(1, &c), 0u);
  // Seeking past the end is allowed and reports 20. The read after it must still give 0: a
  // remainder taken as unsigned 10 - 20 would wrap to a huge count.
  EXPECT_EQ(f.SeekFromBegin(20), 20u);
  char big[64];
  EXPECT_EQ(f.Read(sizeof(big), big), 0u);
  EXPECT_EQ(f.GetFileSize(), 10u);
  EXPECT_EQ(f.SeekFromEnd(0), 10u);
}

// Positional reads, from the descriptor, from a memory copy and from
// memory given: the bytes at the offset, cut at the end, and the read
// position untouched.
TEST_F(FileTest, ReadAtLeavesThePositionAlone) {
  WriteFile(dir / "ten", "0123456789");
  File plain, copied, given;
  plain.SetPath("ten");
  copied.SetPath("ten");
  ASSERT_TRUE(plain.OpenReadOnly());
  ASSERT_TRUE(copied.OpenReadOnly(true));
  ASSERT_TRUE(given.OpenReadOnly("0123456789", 10));
  for (File* f : {&plain, &copied, &given}) {
    char c;
    // Moves the sequential position to 1, so that the last read in the loop can show that ReadAt
    // left it there.
    ASSERT_EQ(f->Read(1, &c), 1u);
    std::string out(4, '.');
    EXPECT_EQ(f->ReadAt(3, 4, &out[0]), 4u);
    EXPECT_EQ(out, "3456");
    // Refilled with dots to show which bytes get written: from offset 8 only two of the ten bytes
    // remain, so the last two dots survive.
    out.assign(4, '.');
    EXPECT_EQ(f->ReadAt(8, 4, &out[0]), 2u);
    EXPECT_EQ(out, "89..");
    EXPECT_EQ(f->ReadAt(10, 4, &out[0]), 0u);
    EXPECT_EQ(f->ReadAt(99, 4, &out[0]), 0u);
    ASSERT_EQ(f->Read(1, &c), 1u);
    EXPECT_EQ(c, '1') << "the sequential position moved";
  }
  File closed;
  char c;
  EXPECT_EQ(closed.ReadAt(0, 1, &c), 0u);
}

TEST_F(FileTest, OwnFilesOpenWithoutBlockingAndOnlyWhenRegular) {
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteFile(dir / "small", "0123456789");
  mkdir((dir / "folder").c_str(), 0700);
  // Each row gives one path, a size bound and the expected answer of three ways to open it. The
  // 10-byte file passes a bound of 100 and fails one of 9, which only OpenRegular applies.
  struct Row {
    std::string path;
    uint64_t max;
    bool regular;  // OpenRegular
    bool writable; // Open
    bool named;    // OpenReadOnlyRegular, which has no size bound
  } rows[] = {
      {fifo, 100, false, false, false},  // would block a reader, or its reads, for good
      {dir / "small", 100, true, true, true},
      {dir / "small", 9, false, true, true},  // larger than expected
      {dir / "folder", 100, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path + " max " + std::to_string(r.max));
    File f;
    f.SetPath(r.path);
    EXPECT_EQ(f.OpenRegular(r.max), r.regular);
    if (r.regular) {
      char bytes[16] = {};
      EXPECT_EQ(f.Read(sizeof bytes, bytes), 10u);
    }
    // Runs after refused opens too; one File goes through all three ways in turn.
    f.Close();
    EXPECT_EQ(f.OpenReadOnlyRegular(), r.named);
    if (r.named) {
      char bytes[16] = {};
      EXPECT_EQ(f.Read(sizeof bytes, bytes), 10u);
    }
    f.Close();
    EXPECT_EQ(f.Open(), r.writable);
    f.Close();
  }
  File created;
  created.SetPath(fifo);
  // The pipe already exists, and Create must refuse it as well instead of waiting for a reader.
  EXPECT_FALSE(created.Create());
}

TEST_F(FileTest, RamDiskCopy) {
  File f;
  ASSERT_TRUE(f.OpenReadOnly("", 0));
  EXPECT_EQ(f.GetFileSize(), 0u);
  char c;
  EXPECT_EQ(f.Read(1, &c), 0u);
  EXPECT_EQ(f.GetPath(), "RamDisk");
  // Opens again without a Close: the new contents replace the empty ones.
  ASSERT_TRUE(f.OpenReadOnly("abc", 3));
  char out[4] = {};
  // Asks for 10 and gets the 3 there are. The fourth, zeroed byte of out ends the string for the
  // comparison below.
  EXPECT_EQ(f.Read(10, out), 3u);
  EXPECT_STREQ(out, "abc");
}

TEST_F(FileTest, CreateKeepsContentsAndWritesInPlace) {
  WriteFile(dir / "hundred", std::string(100, 'x'));
  File f;
  f.SetPath(dir / "hundred");
  // Create opens the existing file without truncating it, so the 90 bytes after the ten written
  // here survive.
  ASSERT_TRUE(f.Create());
  EXPECT_EQ(f.Write(10, "ABCDEFGHIJ"), 10u);
  // Moves the position from 10 to 18 without changing a byte, as the final contents show.
  EXPECT_EQ(f.Write(8, nullptr), 8u);  // null data seeks
  EXPECT_EQ(f.Peek(), 18u);
  EXPECT_EQ(f.Write(0, "x"), 0u);
  f.Close();
  EXPECT_EQ(ReadFile(dir / "hundred"), "ABCDEFGHIJ" + std::string(90, 'x'));
}

TEST_F(FileTest, CreateMakesFoldersAndOpenNeedsAnExistingFile) {
  File f;
  f.SetPath(dir / "a/b/c.bin");
  EXPECT_FALSE(f.Open());
  ASSERT_TRUE(f.Create());
  EXPECT_EQ(f.Write(3, "xyz"), 3u);
  f.Close();
  struct stat st;
  ASSERT_EQ(stat((dir / "a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((dir / "a/b/c.bin").c_str(), &st), 0);
  // umask can be read only by setting it, so it is set to 0 and put back at once.
  mode_t mask = umask(0);
  umask(mask);
  // The umask narrows the mode: with 022, 0660 becomes 0640.
  EXPECT_EQ(st.st_mode & 0777, 0660u & ~static_cast<unsigned>(mask));
  EXPECT_TRUE(f.Open());
}

TEST_F(FileTest, OpenFailureIsLoggedAndLeavesTheFileClosed) {
  // Must come before the failing open, which publishes the line checked below.
  filetest::CaptureLog();
  File f;
  f.SetPath(dir / "missing");
  EXPECT_FALSE(f.OpenReadOnly(false));
  EXPECT_EQ(f.GetHandle(), -1);
  ASSERT_FALSE(filetest::Logged().empty());
  EXPECT_EQ(filetest::Logged()[0].msg, dir / "missing\n");
  EXPECT_EQ(filetest::Logged()[0].src, "file");
}

TEST_F(FileTest, WriteLockExcludesAnotherProcess) {
  std::string path = dir / "locked";
  // Two pipes fix the order: the child reports on ready once it holds the lock, then waits on done
  // until the parent has tried to open the file.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  if (child == 0) {
    File held;
    held.SetPath(path);
    char ok = held.Create() ? 1 : 0;
    (void)!write(ready[1], &ok, 1);
    (void)!read(done[0], &ok, 1);
    // Skips the destructor of held; the kernel closes its descriptor, and the lock goes with it.
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  File f;
  f.SetPath(path);
  EXPECT_FALSE(f.Create());
  EXPECT_EQ(f.GetHandle(), -1);
  EXPECT_FALSE(f.Open());
  (void)!write(done[1], &ok, 1);
  int status;
  // Create may be tried again only after the child has ended, since it holds the lock until then.
  waitpid(child, &status, 0);
  EXPECT_TRUE(f.Create());  // free again once the holder is gone
}

TEST_F(FileTest, WriteReportsAShortWrite) {
  // /dev/full accepts opening and fails every write with ENOSPC.
  File f;
  f.SetPath("/dev/full");
  ASSERT_TRUE(f.Open());
  EXPECT_EQ(f.Write(5, "hello"), 0u);
  // A failed write must not move the position either.
  EXPECT_EQ(f.Peek(), 0u);
}

// A file-size limit makes writes fail part-way, for root as well.
TEST_F(FileTest, WritesCutShortByTheFileSizeLimitAreFailures) {
  WriteFile(dir / "src", std::string(10000, 's'));
  WriteFile(dir / "keep", "old");
  pid_t child = fork();
  if (child == 0) {
    // By default this signal kills the process. Ignored, it lets the write past the limit fail
    // with an error the code can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1000, 1000};
    // Set in a child because the hard limit is lowered too, which an ordinary process cannot undo.
    setrlimit(RLIMIT_FSIZE, &limit);
    // Expectations failing in the child would not reach the parent, so each check sets its own bit
    // of the exit status: 5, for example, means that the first copy reported success (1) and that
    // the copy over "keep" went wrong (4).
    int failures = 0;
    if (FileMgr::CopyFile(dir / "src", dir / "dst")) failures |= 1;
    for (const std::string& name : filetest::ListFiles(dir.path())) {
      if (name.rfind("dst", 0) == 0 || name.find(".part") != std::string::npos) failures |= 2;  // no leftovers
    }
    if (FileMgr::CopyFile(dir / "src", dir / "keep") || ReadFile(dir / "keep") != "old") failures |= 4;
    File f;
    f.SetPath(dir / "w");
    // The limit lets 1000 of the 5000 bytes through, and Write must return that count.
    if (!f.Create() || f.Write(5000, std::string(5000, 'w').data()) != 1000) failures |= 8;
    _exit(failures);
  }
  int status = -1;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FileTest, MapGivesTheBytesAndNullForEmptyFiles) {
  WriteFile(dir / "m", "mapped bytes");
  WriteFile(dir / "empty", "");
  File f;
  f.SetPath(dir / "m");
  ASSERT_TRUE(f.OpenReadOnly(false));
  const char* p = static_cast<const char*>(f.Map());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 12), "mapped bytes");
  f.Close();
  EXPECT_EQ(f.Map(File::Access(1)), p);  // the remembered mapping survives Close
  f.Unmap();
  File e;
  e.SetPath(dir / "empty");
  ASSERT_TRUE(e.OpenReadOnly(false));
  // mmap refuses a length of zero, so an empty file has no mapping to give.
  EXPECT_EQ(e.Map(), nullptr);
}

TEST_F(FileTest, FileTimeRoundTrips) {
  WriteFile(dir / "t", "x");
  File f;
  f.SetPath(dir / "t");
  core::Date d = core::Date::FromFileTime(1000000000);
  // The file is not open here: the path alone is enough to set its time.
  ASSERT_TRUE(f.SetFileTime(d));
  EXPECT_EQ(FileMgr::GetFileTime(dir / "t"), d);
  EXPECT_EQ(FileMgr::GetFileTime(dir / "nope"), core::Date::invalid);
}

TEST_F(FileTest, MemoryFileCursorStaysInBounds) {
  const char block[] = "abcdef";
  // The size given is 6, so the terminating zero of the array lies outside the file. Reads of 4
  // then give 4, 2 and 0.
  mem::file m(block, 6);
  char out[8] = {};
  EXPECT_EQ(m.read(0, out), 0u);
  EXPECT_EQ(m.read(4, out), 4u);
  EXPECT_EQ(m.read(4, out), 2u);
  EXPECT_EQ(m.read(4, out), 0u);
}

TEST_F(FileTest, FindReportsKindsExactly) {
  WriteFile(dir / "File.txt", "x");
  mkdir((dir / "sub").c_str(), 0700);
  // The result is 1 for a file, 2 for a folder and 0 for no match.
  EXPECT_EQ(FileMgr::Find(dir / "File.txt"), 1);
  EXPECT_EQ(FileMgr::Find(dir / "file.txt"), 0);  // case differs
  EXPECT_EQ(FileMgr::Find(dir / "sub"), 2);
  EXPECT_EQ(FileMgr::Find(dir / "sub/"), 2);  // a folder, however it is named
  EXPECT_EQ(FileMgr::Find(dir / "sub//"), 2);
  EXPECT_EQ(FileMgr::Find(dir / "File.txt/"), 0);  // no file is named with a separator
  EXPECT_EQ(FileMgr::Find("/"), 2);
  EXPECT_EQ(FileMgr::Find(""), 0);
  EXPECT_EQ(FileMgr::Find("/tmp"), 2);  // directly under the root
}

TEST_F(FileTest, CopyFileCopiesAndReportsFailure) {
  std::string data(10000, '\0');
  // Multiplying by 7 runs through all 256 byte values, zero included, so a copy that stopped at a
  // zero byte would be caught.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  WriteFile(dir / "src", data);
  EXPECT_TRUE(FileMgr::CopyFile(dir / "src", dir / "dst"));
  EXPECT_EQ(ReadFile(dir / "dst"), data);
  EXPECT_FALSE(FileMgr::CopyFile(dir / "none", dir / "dst2"));
  // A missing source must not leave an empty target behind.
  EXPECT_FALSE(filetest::Exists(dir / "dst2"));

  // A folder nobody may write into, and one everybody may, which shows the
  // refusals come from the folder and not from the process.
  dir.ShareWithOthers();
  mkdir((dir / "ro").c_str(), 0700);
  WriteFile(dir / "ro/keep", "old");
  // Made read-only only after "keep" is inside; the folder starts as 0700 so that the test itself
  // can write there.
  chmod((dir / "ro").c_str(), 0555);
  mkdir((dir / "rw").c_str(), 0700);
  // A separate chmod, because the umask would strip bits from a mode given to mkdir.
  chmod((dir / "rw").c_str(), 0777);
  // Expectations that fail inside the body turn the child's exit status into 1, so 0 means they
  // all held.
  EXPECT_EQ(filetest::RunUnprivileged([&] {
    EXPECT_TRUE(FileMgr::CopyFile(dir / "src", dir / "rw/dst"));
    EXPECT_FALSE(FileMgr::CopyFile(dir / "src", dir / "ro/dst"));
    EXPECT_FALSE(FileMgr::CopyFile(dir / "src", dir / "ro/keep"));
    File f;
    f.SetPath(dir / "ro/new");
    EXPECT_FALSE(f.Create());
  }), 0);
  EXPECT_EQ(ReadFile(dir / "rw/dst"), data);
  // The refused copy must leave the old contents whole.
  EXPECT_EQ(ReadFile(dir / "ro/keep"), "old");
  EXPECT_FALSE(filetest::Exists(dir / "ro/dst"));
  EXPECT_FALSE(filetest::Exists(dir / "ro/new"));
  EXPECT_EQ(FileMgr::GetFileSize(dir / "src"), 10000u);
  EXPECT_TRUE(FileMgr::Delete(dir / "src"));
  // A deleted file reports 0, the same as an empty one.
  EXPECT_EQ(FileMgr::GetFileSize(dir / "src"), 0u);
}

TEST_F(FileTest, FoldersOfTheApplication) {
  EXPECT_EQ(FileMgr::GetAppDataFolder(), dir.path() + "/Documents/");
  EXPECT_EQ(FileMgr::GetTempFolder(), dir.path() + "/tmp/");
  unsetenv("HOME");
  EXPECT_FALSE(FileMgr::GetTempFolder().empty());  // no crash; the account's home
  EXPECT_EQ(FileMgr::GetFullPath("x"), dir.path() + "/x");
  EXPECT_EQ(FileMgr::GetFullPath("/abs"), "/abs");
  FileMgr::SetCurrentPath("");
  EXPECT_EQ(FileMgr::GetCurrentPath(), "/");  // never empty
}

// Leaves out the fixture, whose SetUp would replace the default. It needs a process in which
// nothing has set the current path yet.
TEST(FileMgrDefaults, CurrentPathIsTheProgramFolder) {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  ASSERT_GT(n, 0);
  // readlink adds no terminating zero, so the string is built from the returned length.
  EXPECT_EQ(FileMgr::GetCurrentPath(), FileMgr::ExtractDir(std::string(exe, n)));
}

TEST_F(FileTest, FindFilesMatchesUnanchoredAndRecurses) {
  for (const char* name : {"a.eif", "a.eif.bak", "b.jpg", "sub/c.eif", "sub/deeper/d.eif"}) {
    // Makes the folders above the name but not the name itself, which WriteFile then creates as a
    // file.
    FileMgr::CreatePath(dir / name);
    WriteFile(dir / name, "x");
  }
  std::vector<std::string> found;
  auto collect = [&](const qm::string& p) { found.push_back(p); };
  FileMgr::FindFiles(dir.path(), "*.eif", collect, false);
  // The order of names within a folder is not fixed, so they are sorted before the comparison.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{dir / "a.eif", dir / "a.eif.bak"}));

  found.clear();
  // The trailing slash must not show up doubled in the paths found, which the comparisons below
  // would catch.
  FileMgr::FindFiles(dir.path() + "/", "*.eif", collect, true);
  ASSERT_EQ(found.size(), 4u);
  // Files of a folder come before those of its sub-folders.
  EXPECT_EQ(found[3], dir / "sub/deeper/d.eif");
  // Only positions 2 and 3 are checked, since the two matches in the top folder may come in either
  // order.
  EXPECT_EQ(found[2], dir / "sub/c.eif");

  found.clear();
  FileMgr::FindFiles(dir / "nothing-here", "*", collect, true);
  EXPECT_TRUE(found.empty());
}

TEST_F(FileTest, FindFilesPassesOverABrokenLinkQuietly) {
  WriteFile(dir / "a.eif", "x");
  // The link's target does not exist, so asking for its kind through the link fails; the search
  // must go on and print nothing.
  ASSERT_EQ(symlink((dir / "gone").c_str(), (dir / "broken.eif").c_str()), 0);
  std::vector<std::string> found;
  testing::internal::CaptureStderr();
  FileMgr::FindFiles(dir.path(), "a.eif", [&](const qm::string& p) { found.push_back(p); }, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(found, (std::vector<std::string>{dir / "a.eif"}));
}

}  // namespace
