#include "framework/core/file/text.file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

}  // namespace

bool ReadBoundedFile(const std::string& path, uint64_t max_bytes, std::string* text, std::string* error) {
  text->clear();
  // Not blocking: a FIFO opened for reading waits for a writer otherwise.
  // Regular files ignore the flag. A terminal never becomes ours.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Fail(path + ": cannot be read: " + std::strerror(errno), text, error);
  struct stat st;
  std::string message;
  if (fstat(fd, &st) != 0) {
    message = path + ": cannot be read: " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    message = path + ": expected a regular file, found " + KindOf(st.st_mode);
  } else if (uint64_t(st.st_size) > max_bytes) {
    message = path + ": expected at most " + std::to_string(max_bytes) + " bytes, found " +
              std::to_string(uint64_t(st.st_size));
  } else {
    // The size may have changed since fstat: the bound holds for what is read.
    text->reserve(size_t(st.st_size));
    char block[1 << 16];
    for (;;) {
      const ssize_t n = read(fd, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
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
