#include "framework/core/file/text.file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace core {

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something other than a file";
}

bool Fail(const std::string& message, std::string* text, std::string* error) {
  text->clear();
  *error = message;
  return false;
}

// Opens `path` as a regular file without waiting: its descriptor and
// size, or -1 with `message` saying why not.
int OpenRegular(const std::string& path, uint64_t* size, std::string* message) {
  // Not blocking: a FIFO opened for reading waits for a writer otherwise.
  // Regular files ignore the flag. A terminal never becomes ours.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *message = path + ": cannot be read: " + std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *message = path + ": cannot be read: " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    *message = path + ": expected a regular file, found " + KindOf(st.st_mode);
  } else {
    *size = uint64_t(st.st_size);
    return fd;
  }
  close(fd);
  return -1;
}

// read(), again when a signal came first.
ssize_t ReadSome(int fd, char* into, size_t most) {
  for (;;) {
    const ssize_t n = read(fd, into, most);
    if (n >= 0 || errno != EINTR) return n;
  }
}

constexpr size_t kBlock = 1 << 16;

}  // namespace

bool ReadBoundedFile(const std::string& path, uint64_t max_bytes, std::string* text, std::string* error) {
  text->clear();
  uint64_t size = 0;
  std::string message;
  const int fd = OpenRegular(path, &size, &message);
  if (fd < 0) return Fail(message, text, error);
  if (size > max_bytes) {
    message = path + ": expected at most " + std::to_string(max_bytes) + " bytes, found " + std::to_string(size);
  } else {
    // The size may have changed since fstat: the bound holds for what is read.
    text->reserve(size_t(size));
    char block[kBlock];
    for (;;) {
      const ssize_t n = ReadSome(fd, block, sizeof block);
      if (n < 0) {
        message = path + ": cannot be read: " + std::strerror(errno);
        break;
      }
      if (n == 0) break;
      if (uint64_t(n) > max_bytes - text->size()) {
        message = path + ": expected at most " + std::to_string(max_bytes) + " bytes, found more";
        break;
      }
      text->append(block, size_t(n));
    }
  }
  close(fd);
  if (!message.empty()) return Fail(message, text, error);
  return true;
}

bool ReadBoundedLines(const std::string& path, const TextFileBounds& bounds,
                      const std::function<void(std::string_view line)>& line, LinesRead* read, std::string* error) {
  *read = LinesRead();
  error->clear();
  uint64_t size = 0;
  const int fd = OpenRegular(path, &size, error);
  if (fd < 0) return false;
  std::vector<char> block(kBlock);
  std::string part;      // the line begun in an earlier block
  bool passing = false;  // over a line found too long
  uint64_t number = 1;   // of the line at hand
  for (;;) {
    // One byte past the bound tells a file cut from one that ends there.
    const uint64_t left = bounds.max_bytes + 1 - read->bytes;
    const ssize_t n = ReadSome(fd, block.data(), size_t(std::min<uint64_t>(block.size(), left)));
    if (n < 0) {
      *error = path + ": cannot be read: " + std::strerror(errno);
      break;
    }
    if (n == 0) {
      if (!passing && !part.empty()) line(part);
      break;
    }
    size_t got = size_t(n);
    if (read->bytes + got > bounds.max_bytes) {
      read->cut = true;  // the line at the bound is not whole: it goes
      got = size_t(bounds.max_bytes - read->bytes);
    }
    read->bytes += got;
    const char* at = block.data();
    const char* const end = at + got;
    while (at < end) {
      const char* newline = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
      const char* stop = newline ? newline : end;
      const size_t length = size_t(stop - at);
      if (!passing) {
        if (part.size() + length > bounds.max_line_bytes) {
          if (read->long_lines++ == 0) read->first_long_line = number;
          part.clear();
          passing = true;
        } else if (newline && part.empty()) {
          line(std::string_view(at, length));  // whole in this block: not copied
        } else {
          part.append(at, length);
          if (newline) {
            line(part);
            part.clear();
          }
        }
      }
      if (!newline) break;
      passing = false;
      ++number;
      at = newline + 1;
    }
    if (read->cut) break;
  }
  close(fd);
  return error->empty();
}

bool ReadTextFile(const std::string& path, const TextFileBounds& bounds, std::string* text, std::string* error) {
  if (!ReadBoundedFile(path, bounds.max_bytes, text, error)) return false;

  size_t start = 0;
  for (size_t line = 1; start < text->size(); ++line) {
    const void* newline = std::memchr(text->data() + start, '\n', text->size() - start);
    const size_t end = newline ? size_t(static_cast<const char*>(newline) - text->data()) : text->size();
    size_t length = end - start;
    if (length && (*text)[end - 1] == '\r') --length;
    if (length > bounds.max_line_bytes) {
      return Fail(path + ":" + std::to_string(line) + ": expected a line of at most " +
                      std::to_string(bounds.max_line_bytes) + " bytes, found " + std::to_string(length),
                  text, error);
    }
    start = end + 1;
  }
  return true;
}

}  // namespace core
