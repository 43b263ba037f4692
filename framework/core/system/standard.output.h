#pragma once
// Bytes written to this process's standard output or error (descriptor 1
// or 2) the ordinary way, whatever the descriptor is: each write waits as
// long as the descriptor takes to take them (a terminal nobody reads or
// whose output is stopped, a pipe nobody reads: for good), so only a
// thread that may wait for good calls it, the one that writes the lines
// of standard.lines.h (or the caller's own, where no such thread could be
// had, which then stops at a signal: see kUntilSignal). Nothing is reopened and no flag of the open file,
// which other processes share, is changed: a file shared with one that
// made it non-blocking is waited on with poll instead. A pipe or socket
// whose reader is gone takes nothing: the caller's thread blocks SIGPIPE,
// as the queues' writing threads do, which then stays pending there
// instead of ending the process.
// A thread that blocks SIGPIPE; owns nothing.
#include <cstddef>

namespace core {

// What WriteWaiting made of the bytes it was given.
struct Written {
  size_t bytes = 0;          // written, from the start
  bool failed = false;       // the descriptor refused the rest for good (closed,
                             // a reader gone, /dev/full, a full disk)
  bool interrupted = false;  // a signal's handler cut the wait (kUntilSignal)
};

// How long a write waits for the descriptor.
enum class Waiting {
  kForGood,
  // Until a signal's handler runs (the program's end signals, whose
  // handlers restart nothing), so that a thread of the program's own is
  // never held past its end: the rest is then left unwritten.
  kUntilSignal,
};

// All `size` bytes of `data` written to `fd`, unless it fails (or, with
// kUntilSignal, a signal comes) first.
Written WriteWaiting(int fd, const char* data, size_t size, Waiting waiting = Waiting::kForGood);

}  // namespace core
