#pragma once
// This process's standard output or error (descriptor 1 or 2) written
// without ever waiting, whatever it is: a terminal nobody reads or whose
// output is stopped (it takes what fits, which may be part of a line), a
// pipe nobody reads (a line of at most PIPE_BUF goes whole or not at all),
// a socket, a file, /dev/full.
// Its open file is shared with other processes (the shell, a pager), so its
// flags are left alone: a terminal, pipe or other device is written through
// a description of its own opened non-blocking (/proc/self/fd/N), opened
// again whenever the descriptor names another file. Where that cannot be
// opened, a pipe is written once it polls writable (it then takes a line
// of PIPE_BUF whole) and a terminal or device not at all. A pipe whose
// reader is gone takes nothing and raises no SIGPIPE.
// One thread at a time (its owner, standard.lines.h, holds a lock); owns
// the description it opened.
#include <sys/types.h>

#include <cstddef>

namespace core {

class StandardOutput {
 public:
  // `fd` is 1 or 2.
  explicit StandardOutput(int fd) : m_fd(fd) {}
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // What a Write made of the bytes it was given.
  struct Written {
    size_t bytes = 0;     // written now, from the start
    bool failed = false;  // the descriptor refuses them for good (closed,
                          // a reader gone, /dev/full, a line a polled pipe
                          // never takes whole): nothing waiting will help
  };
  Written Write(const char* data, size_t size);
  // The descriptor to poll for POLLOUT while bytes wait for room, -1 when
  // none will tell (a file never waits; a closed one never takes).
  int PollFd();

 private:
  // How the descriptor is written, found again when it names another file.
  enum class Way { kNone, kDirect, kSocket, kOwnDescription, kPolledPipe };
  void Look();

  const int m_fd;
  Way m_way = Way::kNone;
  int m_own = -1;  // the non-blocking description, for kOwnDescription
  dev_t m_device = 0;
  ino_t m_inode = 0;
  bool m_looked = false;
};

}  // namespace core
