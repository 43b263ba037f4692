#include "framework/core/system/standard.output.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace core {

namespace {

// write(2) that raises no SIGPIPE: a pipe or socket whose reader is gone
// answers EPIPE alone, and a signal already pending for another reason
// stays so.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipe_signal, was_blocked, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &was_blocked);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE);
  ssize_t n;
  do {
    n = write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EPIPE && !was_pending) {
    const int saved = errno;
    const timespec none{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &none);
    errno = saved;
  }
  pthread_sigmask(SIG_SETMASK, &was_blocked, nullptr);
  return n;
}

}  // namespace

Written WriteWaiting(int fd, const char* data, size_t size) {
  Written written;
  while (written.bytes < size) {
    const ssize_t n = WriteWithoutSigpipe(fd, data + written.bytes, size - written.bytes);
    if (n > 0) {
      written.bytes += size_t(n);
      continue;
    }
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
