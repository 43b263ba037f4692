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

bool LoopHost::AwaitChange(double seconds) {
  poll(nullptr, 0, int(seconds * 1000 + 0.5));
  return false;
}

bool AppLoop::Idle() const {
  return (!m_script || m_script->Done()) && !m_location->Delivering() && m_delegate->Idle();
}

bool AppLoop::WaitForDeadline(const LoopConfig& config) {
  // A settled loop sleeps until something is wanted again, at most half a
  // second: a tick that changes nothing would cost a wake-up 25 times a
  // second for nothing.
  uint64_t nap_end = MonotonicMicroseconds() + kIdleWakeMicroseconds;
  if (m_end && nap_end > m_end) nap_end = m_end;
  bool napped = false;
  for (;;) {
    if (g_end_requested) return false;
    if (m_end && MonotonicMicroseconds() >= m_end) return false;
    if (config.window && !m_host->ProcessWindowEvents()) return false;
    if (m_delegate->QuitRequested()) return false;
    const bool idle = Idle();
    const uint64_t until = idle && nap_end > m_deadline ? nap_end : m_deadline;
    const uint64_t now = MonotonicMicroseconds();
    if (now >= until) break;
    napped |= until > m_deadline;
    const int timeout_ms = int((until - now + 999) / 1000);
    if (idle && !config.window) {
      m_host->AwaitChange(timeout_ms / 1000.0);
      break;
    }
    pollfd fd = {config.window ? m_host->WindowFd() : -1, POLLIN, 0};
    poll(&fd, 1, timeout_ms);
  }
  uint64_t skipped = 0;
  m_deadline = NextDeadline(m_deadline, MonotonicMicroseconds(), kTickMicroseconds, &skipped);
  // Deadlines slept through are not missed ones.
  if (!napped) m_skipped += skipped;
  return true;
}

int AppLoop::Run(const LoopConfig& config) {
  EndSignals signals;
  g_end_requested = 0;
  const bool wall_clock = config.window || config.realtime;
  if (wall_clock) {
    core::Clock::UseSystem();
    m_deadline = MonotonicMicroseconds();
    m_end = config.max_seconds > 0 ? m_deadline + uint64_t(config.max_seconds * 1e6) : 0;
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
    m_host->AfterTick();
    if (last || m_delegate->QuitRequested()) break;
    if (config.max_ticks && m_ticks >= config.max_ticks) break;
    if (config.end_when_settled && m_host->Settled()) break;
  }
  return status;
}

}  // namespace platform
