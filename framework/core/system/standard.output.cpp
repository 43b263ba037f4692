#include "framework/core/system/standard.output.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

namespace core {

Written WriteWaiting(int fd, const char* data, size_t size) {
  Written written;
  while (written.bytes < size) {
    const ssize_t n = write(fd, data + written.bytes, size - written.bytes);
    if (n > 0) {
      written.bytes += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Another process made the shared open file non-blocking: its room
      // is waited for here instead. A hang-up or error is the next write's
      // to tell.
      pollfd out{fd, POLLOUT, 0};
      while (poll(&out, 1, -1) < 0 && errno == EINTR) {
      }
      continue;
    }
    // An error, or a write that took nothing of what it was given.
    written.failed = true;
    break;
  }
  return written;
}

}  // namespace core
