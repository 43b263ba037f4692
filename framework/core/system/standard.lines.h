#pragma once
// The lines this process writes on its standard output and its standard
// error while the program runs, one queue for each, so that no caller ever
// waits on a descriptor that does not take them (a terminal nobody reads,
// a stopped one, a pager that paused): a line is only queued, and a thread
// of the queue's own writes the queued lines with ordinary blocking writes
// (standard.output.h), whole and in the order given, whatever the
// descriptor is: nothing is reopened and no flag of the open file, which
// other processes share, is touched. The queue holds at most a bound
// (kDefaultBound bytes, the line being written counted); only a line that
// finds it full is dropped, and the lines dropped are counted and, once
// the queue has emptied to half its bound, one line says how many
// ("NAME: (N lines left out: the standard output took no more)"). A
// descriptor that refuses lines for good (closed, a reader gone,
// /dev/full) drops them as they come up, counted alike. Standard error
// that names the same file as standard output (a terminal, `2>&1`) shares
// its queue, so lines are never cut into each other and keep their order.
// The writing threads block every signal but their own faults (SIGPIPE
// too, so a reader gone only refuses lines) and are never joined: one held
// in a write for good never holds the process's exit.
// Where no thread can be had when a queue is engaged (the user's process
// limit reached), its lines are written on the caller's thread instead,
// whole and in order, with ordinary blocking writes as any program's are;
// a signal whose handler restarts nothing (the program's end signals) cuts
// such a wait, and from then on, until the next Engage, a line is written
// only when the descriptor takes it at once, so the program's end is held
// by no descriptor.
// Before Engage and after Finish, lines are written through stdio as any
// program's are.
// Any thread may call; the queue is locked (without a writing thread, a
// caller waits there while another's line is written). Each queue and its thread live
// as long as the process (never destroyed: other threads may log to the
// end).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace core {

class StandardLines {
 public:
  static constexpr size_t kDefaultBound = 256 << 10;

  // Descriptor 1's and descriptor 2's.
  static StandardLines& Out();
  static StandardLines& Err();
  // Finish of both within one bound of `seconds`, their lines written
  // meanwhile side by side.
  static void FinishBoth(double seconds);

  StandardLines(const StandardLines&) = delete;
  StandardLines& operator=(const StandardLines&) = delete;

  // From now on Line queues too: what stdio holds for the descriptor is
  // flushed first, so the order stays (the last write through stdio that
  // may wait). The writing thread is made here; without one, Line writes
  // on the caller's thread.
  void Engage();
  // Waits at most `seconds` for what waits to be written (a reader that
  // reads gets every line; one that does not never holds the caller
  // longer), drops what is left but a line being written, queues the line
  // that says how many were left out (written if the descriptor takes it
  // before the process ends) and leaves Line to stdio again.
  void Finish(double seconds);
  // `text` (one or more lines, each with its end) queued when engaged;
  // written through stdio otherwise.
  void Line(std::string_view text);
  // As Line, but false when the queue has no room for `text` (nothing
  // kept or counted: the caller says what it left out).
  bool Offer(std::string_view text);
  // The bytes waiting, the line being written counted.
  size_t Waiting();
  // The queue's bound in bytes (kDefaultBound until set).
  void SetBound(size_t bytes);

 private:
  explicit StandardLines(int fd);
  // The queue a line goes to: standard output's for standard error's
  // lines when both name one file, else this one.
  StandardLines* Target();
  struct Entry {
    std::string text;
    size_t says = 0;  // a notice: the count of lines it says were left out
  };
  // Under the lock.
  bool Queue(std::string_view text);
  // The notice of the lines dropped, once the queue has room again (or
  // `now`, at the end).
  void SayDropped(bool now = false);
  void Drop(const Entry& entry);
  // The line that says how many were left out.
  std::string Notice() const;
  // Waits until nothing waits or `deadline` has passed.
  void WaitWritten(std::chrono::steady_clock::time_point deadline);
  // Finish's end: what waits is left out and said.
  void LeaveOut();
  // The writing thread made, blocking what it must not take; false when
  // no thread can be had.
  bool StartWriter();
  // The writing thread's loop.
  void Write();
  // Under the lock, without a writing thread: `text` written on the
  // caller's thread, after the notice of what was left out before.
  void WriteNow(std::string_view text);
  // As WriteNow, one piece; false when it was left out.
  bool WriteNowPiece(std::string_view text);

  const int m_fd;
  std::mutex m_lock;
  std::condition_variable m_queued;   // a line came (the writer waits)
  std::condition_variable m_written;  // a line went (Finish waits)
  std::deque<Entry> m_lines;          // the first is being written
  bool m_writing = false;             // the first line is in a write now
  size_t m_bytes = 0;                 // queued, the line being written counted
  size_t m_bound = kDefaultBound;
  size_t m_dropped = 0;  // lines left out, not yet said
  bool m_engaged = false;
  bool m_writer = false;  // the writing thread runs
  bool m_direct = false;  // engaged without one: lines written by the caller
  bool m_cut = false;     // a signal cut a direct write: no more waits
};

}  // namespace core
