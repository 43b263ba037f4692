#include "framework/pinwheel/platform/page/app/page.worker.errors.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>

#include "framework/core/string/escaped.line.h"

namespace page {

namespace {

// A line escaped (four bytes a byte at most) with its prefix and mark fits
// in what a pipe takes whole or not at all.
static_assert(kMaxWorkerErrorLineBytes * 4 + 64 <= PIPE_BUF, "a line is written whole or not at all");
// Kept below the bound for the lines that say what was left out.
constexpr size_t kNoticeBytes = 256;

}  // namespace

void WorkerErrors::Begin(int fd, pid_t pid) {
  End();
  m_fd = fd;
  m_pid = pid;
  fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
}

void WorkerErrors::Drain(size_t bytes) {
  char buffer[4096];
  while (m_fd >= 0 && bytes > 0) {
    const ssize_t n = read(m_fd, buffer, std::min(sizeof buffer, bytes));
    if (n > 0) {
      Take(buffer, size_t(n));
      bytes -= size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // Its end: the worker is gone or closed its standard error, and a pipe
    // at its end would wake the loop at once for ever.
    WriteLine();
    close(m_fd);
    m_fd = -1;
  }
}

void WorkerErrors::End() {
  Drain(kMaxWorkerErrorBytes);
  WriteLine();
  // The last chance to say what standard error did not take.
  if (m_not_taken) Echo(std::string());
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_pid = -1;
  m_written = 0;
  m_past = false;
  m_not_taken = 0;
}

std::string WorkerErrors::Prefix() const { return "qmpageworker[" + std::to_string(m_pid) + "]: "; }

void WorkerErrors::Take(const char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\n') {
      WriteLine();
    } else if (m_line.size() < kMaxWorkerErrorLineBytes) {
      m_line.push_back(bytes[i]);
    } else {
      m_cut = true;
    }
  }
}

void WorkerErrors::WriteLine() {
  // An empty line says nothing, and would make a newline twenty bytes.
  if (m_line.empty() && !m_cut) return;
  const std::string text = Prefix() + core::EscapedLine(m_line) + (m_cut ? " [cut]" : "") + "\n";
  m_line.clear();
  m_cut = false;
  if (m_past) return;
  if (m_written + text.size() + kNoticeBytes > kMaxWorkerErrorBytes) {
    m_past = true;
    return Echo(Prefix() + "(past " + std::to_string(kMaxWorkerErrorBytes) + " bytes: the rest is left out)\n");
  }
  Echo(text);
}

void WorkerErrors::Echo(const std::string& text) {
  if (m_not_taken) {
    const std::string said = Prefix() + "(" + std::to_string(m_not_taken) +
                             (m_not_taken == 1 ? " line" : " lines") +
                             " left out: the standard error took no more)\n";
    if (!WriteNow(said)) {
      m_not_taken += !text.empty();
      return;
    }
    m_written += said.size();
    m_not_taken = 0;
  }
  if (text.empty()) return;
  if (WriteNow(text)) {
    m_written += text.size();
  } else {
    ++m_not_taken;
  }
}

bool WorkerErrors::WriteNow(const std::string& text) { return core::StandardLines::Err().Offer(text); }

}  // namespace page
