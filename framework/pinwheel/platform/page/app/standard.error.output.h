#pragma once
// This process's standard error written without ever waiting, whatever it
// is: a terminal nobody reads or whose output is stopped (it takes what
// fits, which may be part of a line), a pipe nobody reads (a line of at
// most PIPE_BUF goes whole or not at all), a socket, a file, /dev/full.
// Its open file is shared with other processes (the shell, a pager), so its
// flags are left alone: a terminal, pipe or other device is written through
// a description of its own opened non-blocking (/proc/self/fd/2), opened
// again whenever descriptor 2 names another file. Where that cannot be
// opened, a pipe is written once it polls writable (it then takes a line
// of PIPE_BUF whole) and a terminal or device not at all. A pipe whose
// reader is gone takes nothing and raises no SIGPIPE.
// One thread at a time (the main thread's worker errors); owns the
// description it opened.
#include <sys/types.h>

#include <cstddef>

namespace page {

class StandardErrorOutput {
 public:
  StandardErrorOutput() = default;
  ~StandardErrorOutput();
  StandardErrorOutput(const StandardErrorOutput&) = delete;
  StandardErrorOutput& operator=(const StandardErrorOutput&) = delete;

  // The bytes of `data` written now, from its start: 0 when standard error
  // takes none without waiting (closed, full, stopped, failing).
  size_t Write(const char* data, size_t size);

 private:
  // How descriptor 2 is written, found again when it names another file.
  enum class Way { kNone, kDirect, kSocket, kOwnDescription, kPolledPipe };
  void Look();

  Way m_way = Way::kNone;
  int m_own = -1;  // the non-blocking description, for kOwnDescription
  dev_t m_device = 0;
  ino_t m_inode = 0;
  bool m_looked = false;
};

}  // namespace page
