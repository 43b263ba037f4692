#pragma once
// The page worker's standard error, read by the application: a pipe whose
// bytes are written on to this process's standard error a line at a time,
// each line escaped as a page's bytes are when printed (control characters,
// C1 controls and bytes that are not UTF-8 as "\xNN"), cut past
// kMaxWorkerErrorLineBytes and prefixed "qmpageworker[PID]: ", so the
// worker can neither forge the application's lines nor drive the terminal.
// Empty lines are not written. At most kMaxWorkerErrorBytes are written for
// one worker, prefixes and escapes counted; past that the rest is read and
// dropped, and that is said once. Neither reading nor writing ever waits:
// the pipe's end does not block, each Drain reads a bound, and a line goes
// to the queue of this process's standard error (standard.lines.h), which
// the program's own lines share, so they keep their order, and which a
// thread of its own writes (a pipe or terminal nobody reads holds that
// thread, never this one); lines that find the queue full are dropped and
// counted, and a line says how many once it has room again (or when the
// worker ends).
// Main thread; the pipe's read end is the WorkerErrors' once handed over.
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "framework/core/system/standard.lines.h"

namespace page {

constexpr size_t kMaxWorkerErrorLineBytes = 512;
constexpr size_t kMaxWorkerErrorBytes = 64 << 10;
// What one Drain reads at most.
constexpr size_t kWorkerErrorDrainBytes = 16 << 10;

class WorkerErrors {
 public:
  WorkerErrors() = default;
  ~WorkerErrors() { End(); }
  WorkerErrors(const WorkerErrors&) = delete;
  WorkerErrors& operator=(const WorkerErrors&) = delete;

  // Reads `fd` (made non-blocking here) for the worker `pid`; what was read
  // of the last worker is ended first.
  void Begin(int fd, pid_t pid);
  // Reads at most `bytes` of what waits and writes the whole lines among it.
  void Drain(size_t bytes = kWorkerErrorDrainBytes);
  // The worker is gone: what is left (within the bound of one worker's
  // bytes: a sanitizer's report is written as it dies), and the last line
  // even without its end; the pipe is closed.
  void End();
  // The pipe's read end while open (a wake source), else -1.
  int Fd() const { return m_fd; }

 private:
  void Take(const char* bytes, size_t size);
  // The line read so far, escaped, within the worker's bound.
  void WriteLine();
  // `text` (one whole line) queued if standard error's queue has room,
  // after the count of lines it had none for before; else counted.
  void Echo(const std::string& text);
  // Queues `text` for standard error; false when the queue has no room.
  bool WriteNow(const std::string& text);
  std::string Prefix() const;

  int m_fd = -1;
  pid_t m_pid = -1;
  std::string m_line;
  bool m_cut = false;        // m_line lost bytes past the bound
  size_t m_written = 0;      // bytes written for this worker so far
  bool m_past = false;       // its bound is reached: the rest is dropped
  size_t m_not_taken = 0;    // lines standard error did not take, not yet said
};

}  // namespace page
