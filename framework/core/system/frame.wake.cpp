#include "framework/core/system/frame.wake.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace core {

namespace {

// An eventfd rather than a condition variable: a driver can poll it beside
// its window's connection, and a signal handler can raise it.
std::atomic<int> g_fd{-1};
std::atomic<bool> g_anyone_waits{false};
// A raise is written and not yet taken (or about to be written).
std::atomic<bool> g_raised{false};
thread_local bool t_waits = false;

int Fd() {
  int fd = g_fd.load(std::memory_order_acquire);
  if (fd >= 0) return fd;
  const int made = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (made < 0) {
    // Without it no frame driver could ever be woken.
    std::perror("quillmoor: the frame wake-up cannot be made");
    std::abort();
  }
  if (g_fd.compare_exchange_strong(fd, made, std::memory_order_acq_rel)) return made;
  close(made);  // another thread made it first; `fd` holds theirs
  return fd;
}

void MarkWaiter() {
  if (t_waits) return;
  t_waits = true;
  g_anyone_waits.store(true, std::memory_order_relaxed);
}

double MonotonicSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

void RaiseFrameWake() {
  // A raise the waiter has not taken yet already wakes it: no second write.
  // Set before the write, so a waiter that finds the counter empty keeps
  // waiting for it.
  if (g_raised.exchange(true, std::memory_order_acq_rel)) return;
  const uint64_t one = 1;
  // A full counter (never in practice) already reads as raised.
  ssize_t written;
  do {
    written = write(Fd(), &one, sizeof one);
  } while (written < 0 && errno == EINTR);
}

bool WaitFrameWake(double seconds) {
  MarkWaiter();
  const int fd = Fd();
  const double end = MonotonicSeconds() + (seconds > 0 ? seconds : 0);
  for (;;) {
    // Reading takes every pending raise at once.
    uint64_t count;
    if (read(fd, &count, sizeof count) == sizeof count) {
      // Cleared after the read: a raise between the two found it set and
      // wrote nothing, and is taken with this one (the exchange orders what
      // the raiser did before it ahead of what the caller does next); one
      // after it writes again.
      g_raised.exchange(false, std::memory_order_acq_rel);
      return true;
    }
    const double left = end - MonotonicSeconds();
    if (left <= 0) return false;
    // A day at a time keeps any wait within timespec's range.
    const double step = std::min(left, 86400.0);
    pollfd p = {fd, POLLIN, 0};
    timespec timeout;
    timeout.tv_sec = time_t(step);
    timeout.tv_nsec = long((step - std::floor(step)) * 1e9);
    ppoll(&p, 1, &timeout, nullptr);
  }
}

int FrameWakeFd() {
  MarkWaiter();
  return Fd();
}

void RaiseFrameWakeForOtherThreads() {
  if (!t_waits && g_anyone_waits.load(std::memory_order_relaxed)) RaiseFrameWake();
}

}  // namespace core
