// A named text file is read only when it is a regular file within its
// bounds; everything else is refused by what it is, without blocking.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "framework/core/file/text.file.h"
#include "framework/core/test/file.fixtures.h"

namespace {

TEST(TextFile, OnlyARegularFileWithinItsBoundsIsRead) {
  filetest::TempDir dir;
  filetest::WriteFile(dir / "good.txt", "one\r\n" + std::string(16, 'x') + "\nlast");
  filetest::WriteFile(dir / "big.txt", std::string(65, '\n'));
  filetest::WriteFile(dir / "long.txt", "short\n" + std::string(17, 'x') + "\n");
  filetest::WriteFile(dir / "nul.txt", std::string(40, '\0'));  // no line end: one long line
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const core::TextFileBounds bounds{64, 16};
  const struct {
    std::string path;
    bool read;
    std::string error;
    bool read_whatever_its_lines;  // by ReadBoundedFile, which refuses the same files but for their lines
  } cases[] = {
      {dir / "good.txt", true, "", true},
      {dir / "none.txt", false, dir / "none.txt: cannot be read: No such file or directory", false},
      {dir / "fifo", false, dir / "fifo: expected a regular file, found a FIFO", false},
      {dir.path(), false, dir.path() + ": expected a regular file, found a folder", false},
      {"/dev/zero", false, "/dev/zero: expected a regular file, found a character device", false},
      {dir / "big.txt", false, dir / "big.txt: expected at most 64 bytes, found 65", false},
      {dir / "long.txt", false, dir / "long.txt:2: expected a line of at most 16 bytes, found 17", true},
      {dir / "nul.txt", false, dir / "nul.txt:1: expected a line of at most 16 bytes, found 40", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string text = "stale", error;
    EXPECT_EQ(core::ReadTextFile(c.path, bounds, &text, &error), c.read);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(text, c.read ? filetest::ReadFile(c.path) : "");
    std::string bytes = "stale", why;
    EXPECT_EQ(core::ReadBoundedFile(c.path, bounds.max_bytes, &bytes, &why), c.read_whatever_its_lines);
    EXPECT_EQ(why, c.read_whatever_its_lines ? "" : c.error);
    EXPECT_EQ(bytes, c.read_whatever_its_lines ? filetest::ReadFile(c.path) : "");
  }
}

}  // namespace
