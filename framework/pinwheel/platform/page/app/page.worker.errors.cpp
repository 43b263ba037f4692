#include "framework/pinwheel/platform/page/app/page.worker.errors.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "framework/core/string/escaped.line.h"

namespace page {

namespace {

// Writes all of `text` to standard error; a failed write drops the rest.
void WriteError(const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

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
    if (!m_line.empty() || m_cut) WriteLine();
    close(m_fd);
    m_fd = -1;
  }
}

void WorkerErrors::End() {
  Drain(kMaxWorkerErrorBytes);
  if (!m_line.empty() || m_cut) WriteLine();
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_pid = -1;
  m_taken = 0;
}

void WorkerErrors::Take(const char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (m_taken == kMaxWorkerErrorBytes) {
      if (!m_line.empty() || m_cut) WriteLine();
      WriteError("qmpageworker[" + std::to_string(m_pid) + "]: (past " + std::to_string(kMaxWorkerErrorBytes) +
                 " bytes: the rest is left out)\n");
    }
    if (m_taken++ >= kMaxWorkerErrorBytes) continue;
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
  WriteError("qmpageworker[" + std::to_string(m_pid) + "]: " + core::EscapedLine(m_line) + (m_cut ? " [cut]" : "") +
             "\n");
  m_line.clear();
  m_cut = false;
}

}  // namespace page
