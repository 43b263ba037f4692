#pragma once
// For tests of writers that must never wait: a descriptor that takes
// nothing for now, as a paused pager, a stuck logger or a terminal nobody
// reads leaves a program's output. The test's thread; the test owns both
// ends and closes them.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace test {

// The end given to the program, the reader's end (non-blocking), and what
// the reader does to take lines again.
struct StuckOutput {
  const char* name;
  int write_end = -1;
  int read_end = -1;
  bool terminal = false;
  bool stopped = false;  // a terminal's output stopped as by Ctrl-S (tcflow TCOON resumes it)
};

// A pipe that holds `bytes` (rounded up to pages by the kernel).
inline bool PipeNobodyReads(StuckOutput* s, int bytes) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0 || fcntl(ends[1], F_SETPIPE_SZ, bytes) <= 0) return false;
  s->read_end = ends[0];
  s->write_end = ends[1];
  return fcntl(s->read_end, F_SETFL, O_NONBLOCK) == 0;
}

// A terminal whose program end is left blocking, as a terminal's is; in
// raw output the reader sees the bytes written, else each line's end comes
// as CR LF, as a terminal's usual modes write it.
inline bool TerminalNobodyReads(StuckOutput* s, bool stopped, bool raw) {
  s->read_end = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (s->read_end < 0 || grantpt(s->read_end) != 0 || unlockpt(s->read_end) != 0) return false;
  const char* name = ptsname(s->read_end);
  s->write_end = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (s->write_end < 0) return false;
  if (raw) {
    termios modes{};
    if (tcgetattr(s->write_end, &modes) != 0) return false;
    modes.c_oflag &= ~OPOST;
    if (tcsetattr(s->write_end, TCSANOW, &modes) != 0) return false;
  }
  s->terminal = true;
  s->stopped = stopped;
  return !stopped || tcflow(s->write_end, TCOOFF) == 0;
}

// What the reader's (non-blocking) end holds: every byte readable now,
// then whatever comes within 0.2 s of the last (a terminal hands its bytes
// over from its buffers a while later).
inline std::string ReadAllComing(int fd) {
  std::string text;
  char buffer[8192];
  for (;;) {
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    pollfd in{fd, POLLIN, 0};
    if (poll(&in, 1, 200) != 1 || !(in.revents & POLLIN)) return text;
  }
}

}  // namespace test
