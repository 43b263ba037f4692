#pragma once
// Runs a parsed script between ticks: each call to Step runs the commands
// due at this tick and returns; gestures spread their touches over ticks,
// "wait" and "settle" hold the script. Touches go through the delegate's
// virtual fingers, as the mouse's do. Main thread only.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/app.delegate.h"
#include "framework/pinwheel/platform/location.source.h"
#include "framework/pinwheel/platform/script.h"

namespace platform {

// What a script needs of the program beyond the delegate.
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  // Whether the next tick would render a frame.
  virtual bool FrameWanted() = 0;
  // Writes the next frame to `path`; false when it failed (the script stops).
  virtual bool Shot(const std::string& path) = 0;
  virtual void PrintCamera() = 0;
  // The ground point under the view point (x, y).
  virtual void PrintTarget(double x, double y) = 0;
};

class ScriptRunner {
 public:
  // A "settle" that has not settled after this many ticks fails.
  static constexpr int kMaxSettleTicks = 3000;
  // Two-finger gestures start this far apart, around the view's centre.
  static constexpr double kFingerGap = 100;

  ScriptRunner(std::vector<ScriptCommand> commands, AppDelegate* delegate, LocationSource* location,
               ScriptHost* host, std::ostream* out)
      : m_commands(std::move(commands)), m_delegate(delegate), m_location(location), m_host(host), m_out(out) {}

  // Runs what is due at this tick. False once the script has ended (its
  // last command done, "quit", or a failure in `Error()`).
  bool Step();
  bool Done() const { return m_done; }
  const std::string& Error() const { return m_error; }
  // After each tick: how long its work took (waits excluded), for the
  // longest tick "print clock" tells.
  void TickTook(uint64_t microseconds) { m_longest_tick = std::max(m_longest_tick, microseconds); }

 private:
  // One queued touch step: fingers begin, move or end at these points.
  struct TouchStep {
    enum Kind { kBegin, kMove, kEnd, kPause } kind;
    std::vector<Point> points;
    int taps = 1;
  };
  bool Run(const ScriptCommand& c);
  void Gesture(const std::vector<Point>& from, const std::vector<Point>& to, int ticks);
  void Fail(const ScriptCommand& c, const std::string& what);

  std::vector<ScriptCommand> m_commands;
  AppDelegate* m_delegate;
  LocationSource* m_location;
  ScriptHost* m_host;
  std::ostream* m_out;
  size_t m_next = 0;
  long m_ticks = 0;  // Step calls: one a tick while the script runs
  uint64_t m_longest_tick = 0;  // since the last "print clock", in microseconds
  int m_wait = 0;
  bool m_settling = false;
  int m_settle_ticks = 0;
  size_t m_settle_command = 0;
  std::vector<TouchStep> m_steps;  // one per tick, in order
  size_t m_step = 0;
  bool m_done = false;
  std::string m_error;
};

}  // namespace platform
