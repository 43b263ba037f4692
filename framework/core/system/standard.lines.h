#pragma once
// The lines this process writes on its standard output and its standard
// error while its frame loop runs, one queue for each, so that no write
// ever waits on a descriptor that cannot take them (a terminal nobody
// reads, a stopped one, a pager that paused): what does not go at once
// waits, whole lines in the order given, up to a bound (kDefaultBound
// bytes), and goes on the next Flush, which the loop makes on every turn
// and whenever the descriptor polls writable (WakeSources). Only a line
// that finds the queue full is dropped; the lines dropped are counted and,
// once the queue has emptied to half its bound, one line says how many
// ("NAME: (N lines left out: the standard output took no more)"). A
// descriptor that refuses lines for good (closed, a reader gone,
// /dev/full) drops them as they come up, counted alike. Standard error
// that names the same file as standard output (a terminal, `2>&1`) shares
// its queue, so lines are never cut into each other and keep their order.
// Before Engage and after Finish, Line writes through stdio as any program
// does; Offer always queues (the page worker's lines, which never wait).
// Any thread may call; the queue is locked. Each queue lives as long as
// the process (never destroyed: other threads may log to the end).
#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/system/standard.output.h"

namespace core {

class StandardLines {
 public:
  static constexpr size_t kDefaultBound = 256 << 10;

  // Descriptor 1's and descriptor 2's.
  static StandardLines& Out();
  static StandardLines& Err();
  // Flush of both; true when nothing waits on either.
  static bool FlushBoth();
  // Both queues' WakeSources.
  static void BothWakeSources(std::vector<pollfd>* fds);

  StandardLines(const StandardLines&) = delete;
  StandardLines& operator=(const StandardLines&) = delete;

  // From now on Line queues too: what stdio holds for the descriptor is
  // flushed first, so the order stays.
  void Engage();
  // Waits at most `seconds` for what waits to be taken (a reader that
  // reads gets every line; one that does not never holds the caller
  // longer), drops what is left, says how many lines were left out if
  // the descriptor takes that line at once, and leaves Line to stdio again.
  void Finish(double seconds);
  // `text` (one or more lines, each with its end) queued and written as
  // far as it goes now when engaged; written through stdio otherwise.
  void Line(std::string_view text);
  // `text` queued and written as far as it goes now, engaged or not; false
  // when the queue has no room for it (nothing kept or counted: the caller
  // says what it left out).
  bool Offer(std::string_view text);
  // Writes what waits as far as it goes now; true when nothing waits.
  bool Flush();
  // While lines wait for room, {descriptor, POLLOUT} appended to `fds`: a
  // sleeping loop wakes when a late reader reads, and Flushes.
  void WakeSources(std::vector<pollfd>* fds);
  // The bytes waiting.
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
  void FlushLocked();
  // The notice of the lines dropped, once the queue has room again.
  void SayDropped();
  void Drop(const Entry& entry);

  const int m_fd;
  std::mutex m_lock;
  StandardOutput m_out;
  std::deque<Entry> m_lines;
  size_t m_front_written = 0;  // of the first line, already written
  size_t m_bytes = 0;          // queued, less m_front_written
  size_t m_bound = kDefaultBound;
  size_t m_dropped = 0;  // lines left out, not yet said
  bool m_engaged = false;
};

}  // namespace core
