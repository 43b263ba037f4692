#pragma once
// The application's run loop: the 25 Hz tick with the script's commands, the
// location source and the window's events between ticks, until the program
// is asked to end (the script's end or "quit", `q`, the window closed,
// SIGINT or SIGTERM, the tick limit, a settled start) and returns the exit
// status; the program then writes its picture. Headless ticks advance the
// settable clock by exactly 0.04 s and run as fast as they can, except while
// the shown screen only waits (a page loading): each tick then first sleeps
// until one of the screen's wake sources is ready or its due time comes (a
// page's deadline bounds it), so a page's bytes are seen as soon as they
// come and a silent server costs no CPU. The window and real-time runs wait
// for each 40 ms deadline of the system clock, skipping missed ones; while
// nothing is wanted (no frame, no script, no fix to deliver, a screen that
// only waits) they sleep instead until an event, a change or a screen's
// wake source wakes them, a gravity reading, a screen's due time or the
// shown screen's watch (Screen::WatchDue, Screen::WatchSources) comes or
// the run's time is up. Between ticks, whatever else runs, a busy screen's
// wake source or due time is taken at once as a turn of the screen's work
// that draws nothing (a page's bytes at the pace they come, not a tick's
// share each 40 ms), and the next tick draws what it changed: the loop
// draws at most at the ticks' rate. The program's lines are written by
// threads of their own (standard.lines.h): the loop never waits on them.
// Main thread only.
#include <cstdint>
#include <string>

#include "framework/pinwheel/platform/app.delegate.h"
#include "framework/pinwheel/platform/location.source.h"
#include "framework/pinwheel/platform/script.runner.h"

namespace platform {

// What the loop needs of the program around it.
class LoopHost {
 public:
  virtual ~LoopHost() = default;
  // Handles the window's pending events; false once it was closed.
  virtual bool ProcessWindowEvents() = 0;
  // The window connection's descriptor to wait on, -1 without a window.
  virtual int WindowFd() = 0;
  // Whether nothing moves any more (no frame wanted, the start-up flight
  // over).
  virtual bool Settled() = 0;
  // After every tick.
  virtual void AfterTick() {}
};

struct LoopConfig {
  bool window = false;
  bool realtime = false;  // wall-clock ticks without a window
  long max_ticks = 0;     // 0: no limit
  bool end_when_settled = false;
  double max_seconds = 0;  // wall-clock runs only; 0: no limit
};

class AppLoop {
 public:
  AppLoop(AppDelegate* delegate, LocationSource* location, ScriptRunner* script, LoopHost* host)
      : m_delegate(delegate), m_location(location), m_script(script), m_host(host) {}

  // Runs until the end; the exit status: 0, or 1 when the script failed.
  int Run(const LoopConfig& config);
  long Ticks() const { return m_ticks; }
  // The shown screen's turns between ticks (see WaitForDeadline).
  long Turns() const { return m_turns; }
  // Ticks the wall clock made the loop skip.
  uint64_t Skipped() const { return m_skipped; }

 private:
  // Waits for the next deadline, handling window events meanwhile; false
  // when the loop must end.
  bool WaitForDeadline(const LoopConfig& config);
  // The shown screen's work between ticks, which draws nothing.
  void Turn();
  // Headless: sleeps while the shown screen only waits, until a wake
  // source of it or one it watches is ready, its due time comes or an end
  // signal.
  void WaitForScreen();
  // Whether the next tick would change nothing.
  bool Idle() const;
  // When an idle loop must tick anyway (a gravity reading due, the shown
  // screen's watch, the run's end), in monotonic microseconds; kNever for
  // no time.
  uint64_t IdleWakeTime(uint64_t now) const;
  static constexpr uint64_t kNever = UINT64_MAX;
  // The shortest time between a tick or a turn and the next turn.
  static constexpr uint64_t kStepMicroseconds = 4000;

  AppDelegate* m_delegate;
  LocationSource* m_location;
  ScriptRunner* m_script;
  LoopHost* m_host;
  long m_ticks = 0;
  uint64_t m_deadline = 0;
  uint64_t m_tick_start = 0;  // when the last wall-clock tick began
  uint64_t m_turn_floor = 0;  // no turn before this
  long m_turns = 0;
  uint64_t m_end = 0;         // the wall-clock end, 0 for none
  uint64_t m_skipped = 0;
};

// Asks a running loop to end, as SIGINT and SIGTERM do (async-signal-safe).
void RequestLoopEnd();

}  // namespace platform
