#include "framework/core/system/standard.output.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace core {

Written WriteWaiting(int fd, const char* data, size_t size, Waiting waiting) {
  Written written;
  const bool until_signal = waiting == Waiting::kUntilSignal;
  // A blocking write that returns less than it was given was cut by a
  // signal (or meets an error at the next): only a non-blocking file takes
  // part of a write in the ordinary way.
  const int flags = until_signal ? fcntl(fd, F_GETFL) : 0;
  const bool blocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
  while (written.bytes < size) {
    const ssize_t n = write(fd, data + written.bytes, size - written.bytes);
    if (n > 0) {
      written.bytes += size_t(n);
      if (until_signal && blocking && written.bytes < size) {
        written.interrupted = true;
        break;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (!until_signal) continue;
      written.interrupted = true;
      break;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Another process made the shared open file non-blocking: its room
      // is waited for here instead. A hang-up or error is the next write's
      // to tell.
      pollfd out{fd, POLLOUT, 0};
      int rc;
      while ((rc = poll(&out, 1, -1)) < 0 && errno == EINTR && !until_signal) {
      }
      if (rc < 0 && errno == EINTR) {
        written.interrupted = true;
        break;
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
