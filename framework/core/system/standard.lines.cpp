#include "framework/core/system/standard.lines.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>

#include "framework/core/system/standard.lines.capi.h"

namespace core {

StandardLines::StandardLines(int fd) : m_fd(fd), m_out(fd) {}

StandardLines& StandardLines::Out() {
  static StandardLines* lines = new StandardLines(STDOUT_FILENO);
  return *lines;
}

StandardLines& StandardLines::Err() {
  static StandardLines* lines = new StandardLines(STDERR_FILENO);
  return *lines;
}

bool StandardLines::FlushBoth() {
  const bool out = Out().Flush();
  return Err().Flush() && out;
}

void StandardLines::BothWakeSources(std::vector<pollfd>* fds) {
  Out().WakeSources(fds);
  Err().WakeSources(fds);
}

void StandardLines::Engage() {
  std::lock_guard<std::mutex> hold(m_lock);
  std::fflush(m_fd == STDOUT_FILENO ? stdout : stderr);
  m_engaged = true;
}

void StandardLines::Finish(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::unique_lock<std::mutex> hold(m_lock);
  for (;;) {
    FlushLocked();
    if (m_lines.empty()) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const int poll_fd = m_out.PollFd();
    if (left.count() <= 0 || poll_fd < 0) break;
    // Others may queue meanwhile: the lock is not held over the wait.
    hold.unlock();
    pollfd out{poll_fd, POLLOUT, 0};
    poll(&out, 1, int(std::min<long long>(left.count() + 1, 100)));
    hold.lock();
  }
  // Whatever a reader never took is left out and said, if it goes now.
  while (!m_lines.empty()) {
    if (m_front_written == 0) Drop(m_lines.front());
    m_bytes -= m_lines.front().text.size() - m_front_written;
    m_front_written = 0;
    m_lines.pop_front();
  }
  SayDropped();
  FlushLocked();
  // A notice not taken now is kept as a count, to be said another time.
  for (const Entry& entry : m_lines) m_dropped += entry.says;
  m_lines.clear();
  m_front_written = 0;
  m_bytes = 0;
  m_engaged = false;
}

StandardLines* StandardLines::Target() {
  // Standard error that is the same open file as standard output (a
  // terminal, `2>&1`) takes its lines through output's queue: two queues
  // written in turns as each takes part of a line would cut lines into
  // each other. Lines already waiting in its own go first.
  if (m_fd != STDERR_FILENO) return this;
  struct stat err {};
  struct stat out {};
  if (fstat(STDERR_FILENO, &err) != 0 || fstat(STDOUT_FILENO, &out) != 0) return this;
  if (err.st_dev != out.st_dev || err.st_ino != out.st_ino) return this;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    FlushLocked();
    if (!m_lines.empty()) return this;
  }
  return &Out();
}

void StandardLines::Line(std::string_view text) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_engaged) {
      std::fwrite(text.data(), 1, text.size(), m_fd == STDOUT_FILENO ? stdout : stderr);
      return;
    }
  }
  if (StandardLines* target = Target(); target != this) return target->Line(text);
  std::lock_guard<std::mutex> hold(m_lock);
  if (!Queue(text)) ++m_dropped;
  FlushLocked();
}

bool StandardLines::Offer(std::string_view text) {
  if (StandardLines* target = Target(); target != this) return target->Offer(text);
  std::lock_guard<std::mutex> hold(m_lock);
  const bool queued = Queue(text);
  FlushLocked();
  return queued;
}

bool StandardLines::Flush() {
  std::lock_guard<std::mutex> hold(m_lock);
  FlushLocked();
  return m_lines.empty();
}

void StandardLines::WakeSources(std::vector<pollfd>* fds) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_lines.empty()) return;
  const int poll_fd = m_out.PollFd();
  if (poll_fd >= 0) fds->push_back({poll_fd, POLLOUT, 0});
}

size_t StandardLines::Waiting() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_bytes;
}

void StandardLines::SetBound(size_t bytes) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_bound = bytes;
}

bool StandardLines::Queue(std::string_view text) {
  if (text.empty()) return true;
  if (m_bytes + text.size() > m_bound) return false;
  SayDropped();
  m_lines.push_back({std::string(text), 0});
  m_bytes += text.size();
  return true;
}

void StandardLines::SayDropped() {
  // Said once the queue has room again, so a reader that takes lines sees
  // the count before the next line; a queue still near its bound keeps
  // counting instead of saying it a line at a time.
  if (!m_dropped || m_bytes > m_bound / 2) return;
  std::string notice = std::string(program_invocation_short_name) + ": (" + std::to_string(m_dropped) +
                       (m_dropped == 1 ? " line" : " lines") + " left out: the standard " +
                       (m_fd == STDOUT_FILENO ? "output" : "error") + " took no more)\n";
  m_bytes += notice.size();
  m_lines.push_back({std::move(notice), m_dropped});
  m_dropped = 0;
}

void StandardLines::Drop(const Entry& entry) { m_dropped += entry.says ? entry.says : 1; }

void StandardLines::FlushLocked() {
  bool took = false;
  while (!m_lines.empty()) {
    const Entry& front = m_lines.front();
    const StandardOutput::Written w =
        m_out.Write(front.text.data() + m_front_written, front.text.size() - m_front_written);
    m_front_written += w.bytes;
    m_bytes -= w.bytes;
    took |= w.bytes > 0;
    if (m_front_written == front.text.size()) {
      m_front_written = 0;
      m_lines.pop_front();
      continue;
    }
    if (!w.failed) break;
    // Refused for good: the line is left out (one begun counts as written).
    if (m_front_written == 0) Drop(front);
    m_bytes -= front.text.size() - m_front_written;
    m_front_written = 0;
    m_lines.pop_front();
  }
  // The descriptor took lines again: what was left out before is said.
  if (took && m_dropped) {
    SayDropped();
    if (m_lines.size() == 1) FlushLocked();
  }
}

}  // namespace core

extern "C" void qmStandardLinef(int fd, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (size > 0) {
    std::string text(size_t(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.pop_back();
    (fd == STDOUT_FILENO ? core::StandardLines::Out() : core::StandardLines::Err()).Line(text);
  }
  va_end(again);
}
