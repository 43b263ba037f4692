#include "framework/core/system/standard.output.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace core {

namespace {

// write(2) that raises no SIGPIPE: a pipe whose reader is gone answers
// EPIPE alone, and a signal already pending for another reason stays so.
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

StandardOutput::~StandardOutput() {
  if (m_own >= 0) close(m_own);
}

void StandardOutput::Look() {
  struct stat now {};
  if (fstat(m_fd, &now) != 0) {
    // Closed: nothing is written, and a descriptor opened later is looked at then.
    if (m_own >= 0) close(m_own);
    m_own = -1;
    m_way = Way::kNone;
    m_looked = false;
    return;
  }
  if (m_looked && now.st_dev == m_device && now.st_ino == m_inode) return;
  if (m_own >= 0) close(m_own);
  m_own = -1;
  m_looked = true;
  m_device = now.st_dev;
  m_inode = now.st_ino;
  if (S_ISREG(now.st_mode) || S_ISBLK(now.st_mode)) {
    // A file takes a write at once, at its shared offset (or its end when
    // it was opened to append): a description of its own would write over it.
    m_way = Way::kDirect;
  } else if (S_ISSOCK(now.st_mode)) {
    m_way = Way::kSocket;
  } else {
    m_own = open(("/proc/self/fd/" + std::to_string(m_fd)).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_own >= 0)
      m_way = Way::kOwnDescription;
    else
      m_way = S_ISFIFO(now.st_mode) ? Way::kPolledPipe : Way::kNone;
  }
}

int StandardOutput::PollFd() {
  Look();
  switch (m_way) {
    case Way::kSocket:
    case Way::kPolledPipe:
      return m_fd;
    case Way::kOwnDescription:
      return m_own;
    default:
      return -1;
  }
}

StandardOutput::Written StandardOutput::Write(const char* data, size_t size) {
  Written written;
  if (size == 0) return written;
  Look();
  ssize_t n = -1;
  switch (m_way) {
    case Way::kNone:
      written.failed = true;
      return written;
    case Way::kDirect:
      n = WriteWithoutSigpipe(m_fd, data, size);
      break;
    case Way::kSocket:
      do {
        n = send(m_fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
      } while (n < 0 && errno == EINTR);
      break;
    case Way::kOwnDescription:
      n = WriteWithoutSigpipe(m_own, data, size);
      break;
    case Way::kPolledPipe: {
      // Writable, a pipe takes PIPE_BUF bytes whole; more could wait.
      if (size > PIPE_BUF) {
        written.failed = true;
        return written;
      }
      pollfd out{m_fd, POLLOUT, 0};
      int ready;
      do {
        ready = poll(&out, 1, 0);
      } while (ready < 0 && errno == EINTR);
      if (ready == 1 && (out.revents & (POLLERR | POLLHUP))) written.failed = true;
      if (ready != 1 || (out.revents & (POLLERR | POLLHUP)) || !(out.revents & POLLOUT)) return written;
      n = WriteWithoutSigpipe(m_fd, data, size);
      break;
    }
  }
  if (n > 0) {
    written.bytes = size_t(n);
  } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
    written.failed = true;
  }
  return written;
}

}  // namespace core
