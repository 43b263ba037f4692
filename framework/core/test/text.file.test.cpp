// A named text file is read only when it is a regular file within its
// bounds; everything else is refused by what it is, without blocking. Read
// a line at a time, a file gives every line within its bounds whatever its
// size, as the whole text split at its line ends would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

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

// The lines of `text` as ReadBoundedLines is to hand them over, split
// plainly from the whole: those within `bounds.max_bytes` (the one cut at
// the bound gone, but counted when too long already), but those longer
// than `bounds.max_line_bytes`.
std::vector<std::string> PlainLines(std::string text, const core::TextFileBounds& bounds, core::LinesRead* read) {
  *read = core::LinesRead();
  if (text.size() > bounds.max_bytes) {
    read->cut = true;
    text.resize(size_t(bounds.max_bytes));
    const size_t last = text.rfind('\n');
    const size_t whole = last == std::string::npos ? 0 : last + 1;
    const bool cut_long = text.size() - whole > bounds.max_line_bytes;
    text.resize(whole);
    std::vector<std::string> lines = PlainLines(text, {bounds.max_bytes, bounds.max_line_bytes}, read);
    read->cut = true;
    if (cut_long && read->long_lines++ == 0) read->first_long_line = uint64_t(std::count(text.begin(), text.end(), '\n')) + 1;
    return lines;
  }
  std::vector<std::string> lines;
  size_t start = 0;
  for (uint64_t number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end - start > bounds.max_line_bytes) {
      if (read->long_lines++ == 0) read->first_long_line = number;
    } else {
      lines.push_back(text.substr(start, end - start));
    }
    start = end + 1;
  }
  return lines;
}

// Files of random lines, some longer than the bound and some across the
// reader's blocks, cut at a random bound or not: the lines handed over are
// the whole text's, split plainly.
TEST(TextFile, ReadALineAtATimeAFileGivesTheLinesOfItsWholeText) {
  filetest::TempDir dir;
  const std::string path = dir / "lines.txt";
  std::mt19937 random(85);
  for (int file = 0; file < 24; ++file) {
    std::string text;
    const size_t size = random() % (300 << 10);
    while (text.size() < size) {
      const unsigned shape = random() % 16;
      const size_t length = shape == 0 ? random() % (200 << 10) : shape < 4 ? random() % 2000 : random() % 60;
      text.append(length, char('a' + random() % 26));
      if (length && random() % 8 == 0) text[text.size() - 1 - random() % length] = '\0';
      if (random() % 50 != 0) text.push_back('\n');
    }
    filetest::WriteFile(path, text);
    const core::TextFileBounds bounds{random() % 2 ? uint64_t(text.size()) + random() % 3 : random() % (text.size() + 1),
                                      size_t(random() % 3 ? 1000 : 70000)};
    SCOPED_TRACE("file " + std::to_string(file) + " of " + std::to_string(text.size()) + " bytes within " +
                 std::to_string(bounds.max_bytes) + ", lines within " + std::to_string(bounds.max_line_bytes));
    core::LinesRead expected_read, read;
    const std::vector<std::string> expected = PlainLines(text, bounds, &expected_read);
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(core::ReadBoundedLines(
        path, bounds, [&lines](std::string_view line) { lines.emplace_back(line); }, &read, &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(read.cut, expected_read.cut);
    EXPECT_EQ(read.long_lines, expected_read.long_lines);
    EXPECT_EQ(read.first_long_line, expected_read.first_long_line);
    EXPECT_EQ(read.bytes, std::min<uint64_t>(text.size(), bounds.max_bytes));
  }
}

// What is no regular file gives no line, as ReadBoundedFile refuses it.
TEST(TextFile, ReadALineAtATimeOnlyARegularFileIsRead) {
  filetest::TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const std::string& path : {dir / "fifo", std::string("/dev/zero"), dir.path(), dir / "none"}) {
    SCOPED_TRACE(path);
    std::string bytes, why, error;
    ASSERT_FALSE(core::ReadBoundedFile(path, 64, &bytes, &why));
    core::LinesRead read;
    int lines = 0;
    EXPECT_FALSE(core::ReadBoundedLines(path, {64, 16}, [&lines](std::string_view) { ++lines; }, &read, &error));
    EXPECT_EQ(error, why);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(read.bytes, 0u);
  }
}

}  // namespace
