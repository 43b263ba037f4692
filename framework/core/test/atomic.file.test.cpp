// The shared writer of the system's files: readers see the old content or the
// complete new one, never a part, and no temporary file stays behind.
#include "framework/core/file/atomic.file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "framework/core/file/file.mgr.h"
#include "framework/core/test/file.fixtures.h"

using core::AtomicFile;
using filetest::ListFiles;
using filetest::ReadFile;
using filetest::WriteFile;

namespace {

TEST(AtomicFileTest, ReplacesTheWholeFileAndLeavesNothingElse) {
  filetest::TempDir dir;
  WriteFile(dir / "t.bin", std::string(100, 'o'));  // longer than the new content
  EXPECT_TRUE(core::WriteFileAtomically(dir / "t.bin", "new", 3));
  EXPECT_EQ(ReadFile(dir / "t.bin"), "new");
  EXPECT_TRUE(core::WriteFileAtomically(dir / "a/b/new.bin", "x", 1));  // folders are made
  EXPECT_EQ(ReadFile(dir / "a/b/new.bin"), "x");
  EXPECT_TRUE(core::WriteFileAtomically(dir / "empty", "", 0));
  EXPECT_TRUE(filetest::Exists(dir / "empty"));
  EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"a/b/new.bin", "empty", "t.bin"}));
}

TEST(AtomicFileTest, DiscardedOrDestroyedWritesLeaveTheTargetAsItWas) {
  filetest::TempDir dir;
  WriteFile(dir / "t", "old");
  {
    AtomicFile file(dir / "t");
    ASSERT_TRUE(file.Open());
    EXPECT_NE(file.GetTemporaryPath(), dir / "t");
    EXPECT_EQ(core::FileMgr::ExtractDir(file.GetTemporaryPath()), core::FileMgr::ExtractDir(dir / "t"));
    EXPECT_TRUE(file.Write(3, "new"));
    EXPECT_TRUE(filetest::Exists(file.GetTemporaryPath()));
  }  // never committed
  AtomicFile file(dir / "t");
  ASSERT_TRUE(file.Open());
  file.Write(3, "new");
  file.Discard();
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(ListFiles(dir.path()), std::vector<std::string>{"t"});
  EXPECT_EQ(ReadFile(dir / "t"), "old");
}

// A character device as the target (here reached through a link to
// /dev/null, so a fault replaces the link, not the device) is written in
// place: renaming over it would leave a plain file where the device was.
TEST(AtomicFileTest, ACharacterDeviceIsWrittenInPlaceNotReplaced) {
  filetest::TempDir dir;
  const std::string sink = dir / "sink";
  ASSERT_EQ(symlink("/dev/null", sink.c_str()), 0);
  EXPECT_TRUE(core::WriteFileAtomically(sink, "body", 4));
  {
    AtomicFile discarded(sink);
    ASSERT_TRUE(discarded.Open());
    EXPECT_TRUE(discarded.Write(4, "more"));
  }  // destroyed uncommitted: nothing to remove
  struct stat link, device;
  ASSERT_EQ(lstat(sink.c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(stat(sink.c_str(), &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode));
  EXPECT_TRUE(ListFiles(dir.path()).empty());  // no temporary file left, the link not replaced
}

// Two writers of the same target (cache tiles from several workers) never
// share a temporary name.
TEST(AtomicFileTest, WritersOfOneTargetUseTheirOwnTemporaryNames) {
  filetest::TempDir dir;
  AtomicFile first(dir / "t"), second(dir / "t");
  EXPECT_NE(first.GetTemporaryPath(), second.GetTemporaryPath());
  ASSERT_TRUE(first.Open());
  ASSERT_TRUE(second.Open());
  EXPECT_TRUE(first.Write(5, "first"));
  EXPECT_TRUE(second.Write(6, "second"));
  EXPECT_TRUE(first.Commit());
  EXPECT_TRUE(second.Commit());
  EXPECT_EQ(ReadFile(dir / "t"), "second");
}

// A file-size limit cuts the write short part-way (for root as well): the
// short count is caught, logged, and the old file survives.
TEST(AtomicFileTest, AShortWriteFailsAndKeepsTheOldFile) {
  filetest::TempDir dir;
  WriteFile(dir / "t", "old");
  filetest::CaptureLog();
  pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    int failures = 0;
    std::string big(5000, 'b');
    if (core::WriteFileAtomically(dir / "t", big.data(), big.size())) failures |= 1;
    if (!filetest::LoggedContaining("wrote 1000 of 5000 bytes")) failures |= 2;
    AtomicFile file(dir / "t");
    if (!file.Open() || file.Write(big.size(), big.data()) || file.Commit()) failures |= 4;
    _exit(failures);
  }
  int status = -1;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(dir / "t"), "old");
  EXPECT_EQ(ListFiles(dir.path()), std::vector<std::string>{"t"});
}

TEST(AtomicFileTest, AFolderThatRefusesWritesGivesFalseAndNoFile) {
  filetest::TempDir dir;
  dir.ShareWithOthers();
  mkdir((dir / "ro").c_str(), 0700);
  WriteFile(dir / "ro/keep", "old");
  chmod((dir / "ro").c_str(), 0555);
  EXPECT_EQ(filetest::RunUnprivileged([&] {
              EXPECT_FALSE(core::WriteFileAtomically(dir / "ro/keep", "new", 3));
              EXPECT_FALSE(core::WriteFileAtomically(dir / "ro/other", "new", 3));
            }),
            0);
  EXPECT_EQ(ReadFile(dir / "ro/keep"), "old");
  EXPECT_EQ(ListFiles(dir / "ro"), std::vector<std::string>{"keep"});
}

}  // namespace
