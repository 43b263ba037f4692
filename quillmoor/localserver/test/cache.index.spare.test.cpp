// The index written into its spare file and exchanged with it: each write
// leaves exactly its bytes in place, whatever the spare held or has become,
// and a process killed while writing leaves a whole index.
#include "quillmoor/localserver/cache/cache.index.spare.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/file/atomic.file.h"
#include "framework/core/test/file.fixtures.h"

using server::IndexSpare;

namespace {

// Bytes that tell which write made them and whether they are whole.
std::string Content(unsigned version, size_t size) {
  std::string bytes(size, static_cast<char>('a' + version % 26));
  if (size >= 8) bytes.replace(0, 8, std::to_string(10000000 + version));
  return bytes;
}

// The write that made the index at `path` (from its first bytes); -1 when
// there is none yet.
long VersionAt(const std::string& path) {
  char digits[9] = {};
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const bool read = pread(fd, digits, 8, 0) == 8;
  close(fd);
  return read ? std::stol(digits) - 10000000 : -1;
}

// The files in `folder` other than `target` (a spare left behind).
std::vector<std::string> Others(const filetest::TempDir& folder, const std::string& target) {
  std::vector<std::string> others;
  for (const std::string& f : filetest::ListFiles(folder.path())) {
    if (f != target) others.push_back(f);
  }
  return others;
}

// Shorter writes after longer ones: the spare then holds an older, longer
// index whose tail must not survive.
TEST(IndexSpare, EachWriteLeavesExactlyItsBytesInPlace) {
  filetest::TempDir folder;
  const std::string target = folder / "cache.dat";
  IndexSpare spare;
  const std::vector<size_t> sizes = {3000, 5000, 100, 4000, 4000, 10, 70000, 20};
  for (unsigned i = 0; i < sizes.size(); ++i) {
    const std::string bytes = Content(i, sizes[i]);
    ASSERT_TRUE(spare.Write(target, bytes)) << i;
    ASSERT_EQ(filetest::ReadFile(target), bytes) << "write " << i << " of " << sizes[i] << " bytes";
  }
  // The spare, holding an older index, sits beside the index until the
  // writer stops; it carries a name the start-up walk knows as temporary.
  std::vector<std::string> others = Others(folder, "cache.dat");
  ASSERT_EQ(others.size(), 1u);
  EXPECT_TRUE(core::IsTemporaryName(folder / others[0])) << others[0];
  spare.Remove();
  EXPECT_EQ(Others(folder, "cache.dat"), std::vector<std::string>{});
  EXPECT_EQ(filetest::ReadFile(target), Content(sizes.size() - 1, sizes.back()));
}

// Whatever was put under the spare's name is replaced, never written
// through, and never blocks the writer.
TEST(IndexSpare, WhatSitsUnderTheSparesNameIsReplacedNotWrittenThrough) {
  struct Case {
    const char* what;
    void (*put)(const std::string& spare, const std::string& outside);
  };
  const Case cases[] = {
      {"a link to a file outside",
       [](const std::string& spare, const std::string& outside) { ASSERT_EQ(symlink(outside.c_str(), spare.c_str()), 0); }},
      {"a second name of a file outside",
       [](const std::string& spare, const std::string& outside) { ASSERT_EQ(link(outside.c_str(), spare.c_str()), 0); }},
      {"a FIFO nobody reads",
       [](const std::string& spare, const std::string&) { ASSERT_EQ(mkfifo(spare.c_str(), 0644), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    filetest::TempDir folder;
    filetest::TempDir elsewhere;
    const std::string target = folder / "cache.dat";
    const std::string outside = elsewhere / "precious";
    filetest::WriteFile(outside, "keep me");
    IndexSpare spare;
    ASSERT_TRUE(spare.Write(target, Content(1, 500)));
    ASSERT_TRUE(spare.Write(target, Content(2, 600)));
    std::vector<std::string> others = Others(folder, "cache.dat");
    ASSERT_EQ(others.size(), 1u);
    const std::string spare_path = folder / others[0];
    ASSERT_EQ(unlink(spare_path.c_str()), 0);
    c.put(spare_path, outside);
    ASSERT_TRUE(spare.Write(target, Content(3, 700)));
    EXPECT_EQ(filetest::ReadFile(target), Content(3, 700));
    EXPECT_EQ(filetest::ReadFile(outside), "keep me");
    spare.Remove();
  }
}

// A child writes ever newer indexes, large enough that a write takes a
// while, and is killed at a random moment: the index in place is always one
// whole write, and the spare it leaves is removed as a gone writer's.
TEST(IndexSpare, AKilledWriterNeverLeavesATornIndex) {
  const size_t kBytes = 1 << 20;
  filetest::TempDir folder;
  const std::string target = folder / "cache.dat";
  unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937 rng(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (unsigned round = 0; round < 20; ++round) {
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      IndexSpare spare;
      for (unsigned v = 0;; ++v) spare.Write(target, Content(round * 1000000 + v, kBytes - v % 4096));
    }
    // The kill window opens once this child has replaced the index twice,
    // so a spare of its own exists (bounded wait on a busy machine).
    for (int i = 0; i < 5000 && VersionAt(target) < long(round * 1000000 + 2); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200 + rng() % 8000));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string bytes = filetest::ReadFile(target);
    ASSERT_GE(bytes.size(), 8u) << "round " << round;
    const unsigned version = static_cast<unsigned>(std::stoul(bytes.substr(0, 8))) - 10000000;
    const std::string whole = Content(version, kBytes - version % 1000000 % 4096);
    // Compared whole, reported by size: a megabyte would flood the log.
    ASSERT_TRUE(bytes == whole) << "round " << round << ": " << bytes.size() << " bytes, write " << version
                                << " has " << whole.size();
  }
  // The children are gone: their spares go, the index stays.
  EXPECT_EQ(core::RemoveStaleTemporaries(folder.path(), 0), 20u);
  EXPECT_EQ(Others(folder, "cache.dat"), std::vector<std::string>{});
}

}  // namespace
