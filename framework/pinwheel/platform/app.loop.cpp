#include "framework/pinwheel/platform/app.loop.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <iostream>
#include <vector>

#include "framework/core/system/clock.h"
#include "framework/core/system/frame.wake.h"
#include "framework/framework/input/accelerometer.linux.h"
#include "framework/pinwheel/platform/tick.clock.h"

namespace platform {

namespace {

// Atomic, not a volatile flag: a signal sent to the process may be handled
// on any of its threads (the tile server's), and lock-free atomics are safe
// in a handler.
std::atomic<bool> g_end_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the end flag is set from a signal handler");

// The loop may sleep with no timeout: the wake-up ends the sleep even when
// the signal comes just before it.
void OnEndSignal(int) {
  g_end_requested.store(true);
  core::RaiseFrameWake();
}

using core::Clock::MonotonicMicroseconds;

// poll()'s timeout for a wait until `until` (UINT64_MAX: none), rounded up
// so the wait never ends before its time.
int PollTimeout(uint64_t now, uint64_t until) {
  if (until == UINT64_MAX) return -1;
  const uint64_t wait_ms = until > now ? (until - now + 999) / 1000 : 0;
  return int(std::min<uint64_t>(wait_ms, INT_MAX));
}

// SIGINT and SIGTERM end the loop in order; the previous handlers come back
// when it returns. No SA_RESTART: a signal wakes the wait at once.
class EndSignals {
 public:
  EndSignals() {
    core::FrameWakeFd();  // made before the handler may raise it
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

void RequestLoopEnd() { g_end_requested.store(true); }

bool AppLoop::Idle() const {
  return (!m_script || m_script->Done()) && !m_location->Delivering() && m_delegate->Idle();
}

uint64_t AppLoop::IdleWakeTime(uint64_t now) const {
  uint64_t wake = std::min(m_end ? m_end : kNever, m_delegate->WatchDue());
  // A reading reaches the device only in a frame of the engine.
  if (m_delegate->EngineRuns()) {
    const double seconds = accelerometer::SecondsToNextReading();
    if (seconds <= 0) return now;
    if (seconds < double(wake - now) * 1e-6) wake = now + uint64_t(std::ceil(seconds * 1e6));
  }
  return wake;
}

bool AppLoop::WaitForDeadline(const LoopConfig& config) {
  // A settled loop sleeps until something is wanted again or a timed thing
  // falls due: a tick that changes nothing would cost a wake-up 25 times a
  // second for nothing. It sleeps on the window's connection and on the
  // frame wake-up, which a tile, another thread's call and the end signals
  // raise, and on what the shown screen watches.
  // Meanwhile, settled or not, the shown screen's work between ticks (a
  // page's bytes) is done in turns as its wake sources become ready or its
  // due time comes, each at once yet no sooner than kStepMicroseconds after
  // the last turn or tick began, so that a source that stays ready costs
  // at most that rate; a turn draws nothing (the next tick draws what
  // changed), so the loop draws at most at the ticks' rate however fast the
  // bytes come. A ready source is not polled again until its turn.
  bool napped = false, woken = false, turn = false;
  std::vector<pollfd> fds;
  for (;;) {
    if (g_end_requested) return false;
    const uint64_t now = MonotonicMicroseconds();
    if (m_end && now >= m_end) return false;
    if (config.window && !m_host->ProcessWindowEvents()) return false;
    if (m_delegate->QuitRequested()) return false;
    // Once woken the loop ticks at the next deadline whatever it wants: the
    // change is seen only inside the frame (a tile is taken in there).
    const bool idle = !woken && Idle();
    fds.clear();
    if (config.window) fds.push_back({m_host->WindowFd(), POLLIN, 0});
    const size_t wake = fds.size();
    if (idle) fds.push_back({core::FrameWakeFd(), POLLIN, 0});
    const size_t sources = fds.size();
    uint64_t due = kNever;
    if (!turn) {
      m_delegate->TurnSources(&fds, &due);
      if (idle) m_delegate->WatchSources(&fds);
    }
    // A source that can step at once names the time it read as it was
    // asked, after `now`: judged by `now` it would never have come.
    const uint64_t asked = MonotonicMicroseconds();
    turn |= due <= asked;
    if (turn && asked >= m_turn_floor) {
      Turn();
      turn = false;
      continue;
    }
    const uint64_t tick = idle ? std::max(m_deadline, IdleWakeTime(now)) : m_deadline;
    if (asked >= tick) break;
    const uint64_t until = std::min(tick, std::max(turn ? m_turn_floor : due, m_turn_floor));
    napped |= until > m_deadline;
    if (poll(fds.data(), fds.size(), PollTimeout(asked, until)) <= 0) continue;
    if (idle && fds[wake].revents) woken = core::WaitFrameWake(0);
    for (size_t i = sources; i < fds.size(); ++i) turn |= fds[i].revents != 0;
  }
  m_tick_start = MonotonicMicroseconds();
  m_turn_floor = m_tick_start + kStepMicroseconds;
  uint64_t skipped = 0;
  // After a sleep the deadlines start again from this tick: one that came
  // at a wake-up is never followed by another within a tick's length.
  if (napped) {
    m_deadline = m_tick_start + kTickMicroseconds;
    return true;
  }
  m_deadline = NextDeadline(m_deadline, m_tick_start, kTickMicroseconds, &skipped);
  m_skipped += skipped;
  return true;
}

void AppLoop::Turn() {
  const uint64_t start = MonotonicMicroseconds();
  m_turn_floor = start + kStepMicroseconds;
  m_delegate->Turn();
  ++m_turns;
  // A turn holds the loop as a tick does: the script's longest tick counts it.
  if (m_script) m_script->TickTook(MonotonicMicroseconds() - start);
}

void AppLoop::WaitForScreen() {
  std::vector<pollfd> fds;
  uint64_t due = kNever;
  if (!m_delegate->Waiting(&fds, &due)) return;
  m_delegate->WatchSources(&fds);
  // The end signals raise the wake-up; an earlier raise (a tile's) is
  // nothing this wait is for, and would cut every wait short.
  core::WaitFrameWake(0);
  if (g_end_requested) return;
  fds.push_back({core::FrameWakeFd(), POLLIN, 0});
  poll(fds.data(), fds.size(), PollTimeout(MonotonicMicroseconds(), due));
}

int AppLoop::Run(const LoopConfig& config) {
  EndSignals signals;
  g_end_requested.store(false);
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
    } else {
      WaitForScreen();
    }
    // Between ticks: fixes, then the script's commands for this tick.
    const uint64_t tick_start = MonotonicMicroseconds();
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
    if (m_script) m_script->TickTook(MonotonicMicroseconds() - tick_start);
    if (last || m_delegate->QuitRequested()) break;
    if (config.max_ticks && m_ticks >= config.max_ticks) break;
    if (config.end_when_settled && m_host->Settled()) break;
  }
  return status;
}

}  // namespace platform
