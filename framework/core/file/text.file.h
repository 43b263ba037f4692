#pragma once
// A whole text file that a person names (an option's file, a script, a log
// to replay), read at once within the caller's bounds. Only a regular file is
// read: a FIFO would block the open, a device or /dev/zero never ends and a
// folder reads as nothing, so those are refused by what they are before a
// byte is read. Any thread; the caller owns the text it gets.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace core {

struct TextFileBounds {
  uint64_t max_bytes;     // the whole file
  size_t max_line_bytes;  // one line, without its "\n" or "\r\n"
};

// Reads the whole of `path` into `bytes`, whatever its lines. False, with
// `bytes` empty and `error` reading "PATH: <reason>", when the file cannot be
// opened, is not a regular file or holds more than `max_bytes`.
bool ReadBoundedFile(const std::string& path, uint64_t max_bytes, std::string* bytes, std::string* error);

// Reads `path` into `text`. False, with `text` empty and `error` reading
// "PATH: <reason>" or "PATH:LINE: expected …, found …", when the file cannot
// be opened, is not a regular file, holds more than `max_bytes` or has a
// line longer than `max_line_bytes`.
bool ReadTextFile(const std::string& path, const TextFileBounds& bounds, std::string* text, std::string* error);

// What ReadBoundedLines met besides the lines it handed over.
struct LinesRead {
  uint64_t bytes = 0;            // read, the passed-over ones included
  uint64_t long_lines = 0;       // longer than max_line_bytes, passed over
  uint64_t first_long_line = 0;  // the first of those (1 the first line), 0 for none
  bool cut = false;              // the file held more than max_bytes
};

// Hands `line` each line of `path` in order, without its "\n" (a last line
// without one too), reading it a block at a time so that no more than a
// line is held: a file of any size costs what its longest line does. A
// line longer than `max_line_bytes` is passed over, and past `max_bytes`
// reading stops, the whole lines within them handed over. False, with
// `error` reading "PATH: <reason>", when the file cannot be opened, is not
// a regular file or a read fails (the lines before it handed over).
bool ReadBoundedLines(const std::string& path, const TextFileBounds& bounds,
                      const std::function<void(std::string_view line)>& line, LinesRead* read, std::string* error);

}  // namespace core
