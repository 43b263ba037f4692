#include "framework/pinwheel/platform/app.loop.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <iostream>

#include "framework/core/system/clock.h"
#include "framework/pinwheel/platform/tick.clock.h"

namespace platform {

namespace {

volatile sig_atomic_t g_end_requested = 0;

void OnEndSignal(int) { g_end_requested = 1; }

uint64_t MonotonicMicroseconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

// SIGINT and SIGTERM end the loop in order; the previous handlers come back
// when it returns. No SA_RESTART: a signal wakes the wait at once.
class EndSignals {
 public:
  EndSignals() {
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_int);
    sigaction(SIGTERM, &action, &m_term);
  }
  ~EndSignals() {
    sigaction(SIGINT, &m_int, nullptr);
    sigaction(SIGTERM, &m_term, nullptr);
  }

 private:
  struct sigaction m_int, m_term;
};

}  // namespace

void RequestLoopEnd() { g_end_requested = 1; }

bool AppLoop::WaitForDeadline(const LoopConfig& config) {
  for (;;) {
    if (g_end_requested) return false;
    if (config.window && !m_host->ProcessWindowEvents()) return false;
    if (m_delegate->QuitRequested()) return false;
    const uint64_t now = MonotonicMicroseconds();
    if (now >= m_deadline) break;
    const int timeout_ms = int((m_deadline - now + 999) / 1000);
    pollfd fd = {config.window ? m_host->WindowFd() : -1, POLLIN, 0};
    poll(&fd, 1, timeout_ms);
  }
  uint64_t skipped = 0;
  m_deadline = NextDeadline(m_deadline, MonotonicMicroseconds(), kTickMicroseconds, &skipped);
  m_skipped += skipped;
  return true;
}

int AppLoop::Run(const LoopConfig& config) {
  EndSignals signals;
  g_end_requested = 0;
  const bool wall_clock = config.window || config.realtime;
  if (wall_clock) {
    core::Clock::UseSystem();
    m_deadline = MonotonicMicroseconds();
  } else if (!core::Clock::IsSet()) {
    core::Clock::Set(core::Clock::NowMicroseconds());
  }
  int status = 0;
  for (;;) {
    if (wall_clock) {
      if (!WaitForDeadline(config)) break;
    } else if (g_end_requested || m_delegate->QuitRequested()) {
      break;
    }
    // Between ticks: fixes, then the script's commands for this tick.
    m_location->Tick();
    bool last = false;
    if (m_script && !m_script->Done()) {
      m_script->Step();
      if (!m_script->Error().empty()) {
        std::cerr << "quillmoor: " << m_script->Error() << std::endl;
        status = 1;
        break;
      }
      // A headless run ends with its script, after the tick that renders
      // what its last commands asked; a window stays open.
      last = m_script->Done() && !config.window;
    }
    if (!wall_clock) core::Clock::Advance(kTickMicroseconds);
    if (m_delegate->Timers() > 0) m_delegate->Tick();
    ++m_ticks;
    if (last || m_delegate->QuitRequested()) break;
    if (config.max_ticks && m_ticks >= config.max_ticks) break;
    if (config.end_when_settled && m_host->Settled()) break;
  }
  return status;
}

}  // namespace platform
