#include "framework/core/system/standard.lines.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <system_error>
#include <thread>

#include "framework/core/system/standard.lines.capi.h"
#include "framework/core/system/standard.output.h"

namespace core {

StandardLines::StandardLines(int fd) : m_fd(fd) {}

StandardLines& StandardLines::Out() {
  static StandardLines* lines = new StandardLines(STDOUT_FILENO);
  return *lines;
}

StandardLines& StandardLines::Err() {
  static StandardLines* lines = new StandardLines(STDERR_FILENO);
  return *lines;
}

void StandardLines::FinishBoth(double seconds) {
  // Both queues are written at once, each by its own thread: one wait for
  // the two, within one bound.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          std::chrono::duration<double>(seconds));
  Out().WaitWritten(end);
  Err().WaitWritten(end);
  for (StandardLines* lines : {&Out(), &Err()}) {
    std::lock_guard<std::mutex> hold(lines->m_lock);
    lines->LeaveOut();
  }
}

void StandardLines::Engage() {
  std::lock_guard<std::mutex> hold(m_lock);
  std::fflush(m_fd == STDOUT_FILENO ? stdout : stderr);
  m_engaged = true;
  // Made now rather than at the first line, so that a queue never holds
  // lines no thread will write.
  m_direct = !m_writer && !StartWriter();
  m_cut = false;
}

bool StandardLines::StartWriter() {
  // The writing thread takes no signal sent to the process (the end
  // signals' handlers, the CPU alarm's) nor the SIGPIPE of a reader gone,
  // only its own faults.
  sigset_t others, was;
  sigfillset(&others);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&others, fault);
  pthread_sigmask(SIG_SETMASK, &others, &was);
  try {
    std::thread writer(&StandardLines::Write, this);
    pthread_setname_np(writer.native_handle(), m_fd == STDOUT_FILENO ? "stdout lines" : "stderr lines");
    writer.detach();
    m_writer = true;
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &was, nullptr);
  return m_writer;
}

void StandardLines::Finish(double seconds) {
  WaitWritten(std::chrono::steady_clock::now() +
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
  std::lock_guard<std::mutex> hold(m_lock);
  LeaveOut();
}

void StandardLines::WaitWritten(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> hold(m_lock);
  m_written.wait_until(hold, deadline, [this] { return m_lines.empty(); });
}

void StandardLines::LeaveOut() {
  if (m_direct) {
    WriteNow("");
    m_engaged = false;
    return;
  }
  // The line in a write stays: the write cannot be taken back, and a
  // reader that reads gets it whole.
  const size_t keep = m_writing ? 1 : 0;
  while (m_lines.size() > keep) {
    Drop(m_lines.back());
    m_bytes -= m_lines.back().text.size();
    m_lines.pop_back();
  }
  SayDropped(true);
  m_engaged = false;
}

StandardLines* StandardLines::Target() {
  // Standard error that is the same open file as standard output (a
  // terminal, `2>&1`) takes its lines through output's queue: two threads
  // writing in turns would cut lines into each other. Lines already waiting
  // in its own go first.
  if (m_fd != STDERR_FILENO) return this;
  struct stat err {};
  struct stat out {};
  if (fstat(STDERR_FILENO, &err) != 0 || fstat(STDOUT_FILENO, &out) != 0) return this;
  if (err.st_dev != out.st_dev || err.st_ino != out.st_ino) return this;
  std::lock_guard<std::mutex> hold(m_lock);
  return m_lines.empty() ? &Out() : this;
}

void StandardLines::Line(std::string_view text) {
  if (!Offer(text)) {
    StandardLines* target = Target();
    std::lock_guard<std::mutex> hold(target->m_lock);
    ++target->m_dropped;
  }
}

bool StandardLines::Offer(std::string_view text) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_engaged) {
      std::fwrite(text.data(), 1, text.size(), m_fd == STDOUT_FILENO ? stdout : stderr);
      return true;
    }
  }
  StandardLines* target = Target();
  std::lock_guard<std::mutex> hold(target->m_lock);
  if (target->m_direct) {
    target->WriteNow(text);
    return true;
  }
  return target->Queue(text);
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
  m_queued.notify_one();
  return true;
}

void StandardLines::SayDropped(bool now) {
  // Said once the queue has room again, so a reader that takes lines sees
  // the count before the next line; a queue still near its bound keeps
  // counting instead of saying it a line at a time.
  if (!m_dropped || (!now && m_bytes > m_bound / 2)) return;
  std::string notice = Notice();
  m_bytes += notice.size();
  m_lines.push_back({std::move(notice), m_dropped});
  m_dropped = 0;
}

std::string StandardLines::Notice() const {
  return std::string(program_invocation_short_name) + ": (" + std::to_string(m_dropped) +
         (m_dropped == 1 ? " line" : " lines") + " left out: the standard " +
         (m_fd == STDOUT_FILENO ? "output" : "error") + " took no more)\n";
}

void StandardLines::Drop(const Entry& entry) { m_dropped += entry.says ? entry.says : 1; }

void StandardLines::Write() {
  std::unique_lock<std::mutex> hold(m_lock);
  for (;;) {
    m_queued.wait(hold, [this] { return !m_lines.empty(); });
    // The first line stays where it is while it is written (a deque keeps
    // its elements in place as others are added), and nobody else takes it.
    const Entry& line = m_lines.front();
    m_writing = true;
    hold.unlock();
    const Written written = WriteWaiting(m_fd, line.text.data(), line.text.size());
    hold.lock();
    m_writing = false;
    // Refused for good, the line is left out (one begun counts as written).
    if (written.failed && written.bytes == 0) Drop(line);
    m_bytes -= line.text.size();
    m_lines.pop_front();
    // The descriptor took a line again: what was left out before is said.
    if (!written.failed) SayDropped();
    m_written.notify_all();
  }
}

void StandardLines::WriteNow(std::string_view text) {
  // SIGPIPE is held back as the writing threads block it, so a reader
  // gone only refuses the line; the one the write raised is taken here.
  sigset_t pipe_signal, was;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &was);
  if (m_dropped && WriteNowPiece(Notice())) m_dropped = 0;
  if (!text.empty() && !WriteNowPiece(text)) ++m_dropped;
  sigset_t pending;
  const timespec now{0, 0};
  if (!sigismember(&was, SIGPIPE) && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE))
    sigtimedwait(&pipe_signal, nullptr, &now);
  pthread_sigmask(SIG_SETMASK, &was, nullptr);
}

bool StandardLines::WriteNowPiece(std::string_view text) {
  // Once a signal cut a wait (the program is ending), only what the
  // descriptor takes at once is written.
  if (m_cut) {
    pollfd out{m_fd, POLLOUT, 0};
    if (poll(&out, 1, 0) != 1 || (out.revents & POLLOUT) == 0) return false;
  }
  const Written written = WriteWaiting(m_fd, text.data(), text.size(), Waiting::kUntilSignal);
  if (written.interrupted) m_cut = true;
  // One begun counts as written, as a queue's line does.
  return written.bytes > 0 || (!written.failed && !written.interrupted);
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
