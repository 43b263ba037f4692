#pragma once
// A whole text file that a person names (an option's file, a script, a log
// to replay), read at once within the caller's bounds. Only a regular file is
// read: a FIFO would block the open, a device or /dev/zero never ends and a
// folder reads as nothing, so those are refused by what they are before a
// byte is read. Any thread; the caller owns the text it gets.
#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace core
