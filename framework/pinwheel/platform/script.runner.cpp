/*
 * Plays a parsed script one tick at a time, turning its commands into touches, keys, layer
 * toggles, sensor readings and printed lines. Step first spends the tick on a queued touch step, a
 * wait or a settle, and hands commands to Run only when none of these holds. Run's result steers
 * the loop: true goes on to the next command in the same tick, false ends the tick. A failure sets
 * the error and the done flag, after which Step does nothing more.
 */
#include "framework/pinwheel/platform/script.runner.h"

#include <cmath>
#include <cstdio>

#include "framework/core/system/clock.h"
#include "framework/pinwheel/platform/view.size.h"

namespace platform {

namespace {

// Two fingers level with each other, half the gap either side of the centre: cx 160 and gap 100
// give x 110 and 210.
std::vector<Point> Pair(double cx, double cy, double gap) {
  return {{cx - gap / 2, cy}, {cx + gap / 2, cy}};
}

int RowOf(const std::string& word) { return word == "borders" ? 0 : word == "cities" ? 1 : 2; }

}  // namespace

void ScriptRunner::Fail(const ScriptCommand& c, const std::string& what) {
  m_error = "script line " + std::to_string(c.line) + ": " + what;
  m_done = true;
}

// Queues one begin, `ticks` moves and one end, so 10 ticks take 12 steps. Both lists need the same
// length, as `to` is indexed by the fingers of `from`. Moves are evenly spaced: from x 0 to 100 in
// 10 ticks, the third is at 30 and the last at 100.
void ScriptRunner::Gesture(const std::vector<Point>& from, const std::vector<Point>& to, int ticks) {
  m_steps.push_back({TouchStep::kBegin, from});
  for (int t = 1; t <= ticks; ++t) {
    std::vector<Point> at;
    for (size_t i = 0; i < from.size(); ++i)
      at.push_back({from[i].x + (to[i].x - from[i].x) * t / ticks, from[i].y + (to[i].y - from[i].y) * t / ticks});
    m_steps.push_back({TouchStep::kMove, at});
  }
  m_steps.push_back({TouchStep::kEnd, to});
}

bool ScriptRunner::Step() {
  if (m_done) return false;
  ++m_ticks;
  // A gesture in progress takes one touch step per tick.
  if (m_step < m_steps.size()) {
    const TouchStep& s = m_steps[m_step++];
    VirtualTouches& touches = m_delegate->Touches();
    if (s.kind == TouchStep::kBegin) touches.Begin(s.points, s.taps);
    if (s.kind == TouchStep::kMove) touches.Move(s.points);
    if (s.kind == TouchStep::kEnd) touches.End(s.points);
    // The queue is emptied only after its last step was used, since `s` refers into it.
    if (m_step == m_steps.size()) m_steps.clear(), m_step = 0;
    return true;
  }
  if (m_wait > 0) {
    --m_wait;
    return true;
  }
  if (m_settling) {
    if (m_host->FrameWanted()) {
      // Run counted the tick of the command itself, so 3000 ticks may want a frame and the 3001st
      // fails.
      if (++m_settle_ticks > kMaxSettleTicks) {
        Fail(m_commands[m_settle_command], "still moving after " + std::to_string(kMaxSettleTicks) + " ticks");
        return false;
      }
      return true;
    }
    m_settling = false;
  }
  while (m_next < m_commands.size()) {
    const ScriptCommand& c = m_commands[m_next++];
    // False with the done flag clear only holds this tick; after a failure or quit it ends the
    // script.
    if (!Run(c)) return !m_done;
    if (m_done) return false;
  }
  m_done = true;
  return false;
}

// Runs one command; false when it holds the script for this tick.
bool ScriptRunner::Run(const ScriptCommand& c) {
  const std::vector<double>& a = c.args;
  switch (c.op) {
    case ScriptOp::kWait:
      // This tick counts as the first: wait 3 leaves 2, so the next command runs on the third tick
      // after this one. Wait 0 holds nothing.
      m_wait = int(a[0]);
      if (m_wait == 0) return true;
      --m_wait;
      return false;
    case ScriptOp::kSettle:
      m_settling = true;
      m_settle_ticks = 0;
      // m_next has already moved past this command; its index is kept so a timeout can name its
      // line.
      m_settle_command = m_next - 1;
      if (!m_host->FrameWanted()) {
        m_settling = false;
        return true;
      }
      ++m_settle_ticks;
      return false;
    case ScriptOp::kDown:
      m_delegate->Touches().Begin({{a[0], a[1]}});
      return false;
    case ScriptOp::kMove:
      m_delegate->Touches().Move({{a[0], a[1]}});
      return false;
    case ScriptOp::kUp:
      m_delegate->Touches().End({{a[0], a[1]}});
      return false;
    case ScriptOp::kTap:
      m_steps = {{TouchStep::kEnd, {{a[0], a[1]}}}};
      m_delegate->Touches().Begin({{a[0], a[1]}});
      return false;
    case ScriptOp::kDoubleTap:
      // Two presses a tick apart: the second carries the tap count.
      m_steps = {{TouchStep::kEnd, {{a[0], a[1]}}},
                 {TouchStep::kBegin, {{a[0], a[1]}}, 2},
                 {TouchStep::kEnd, {{a[0], a[1]}}}};
      m_delegate->Touches().Begin({{a[0], a[1]}});
      return false;
    case ScriptOp::kHold: {
      const int ticks = std::max(1, int(std::lround(a[2] / AppDelegate::kTickSeconds)));
      // The press below is this tick, so ticks - 1 pauses put the release `ticks` ticks later: 3
      // gives two pauses, then the end.
      m_steps.assign(size_t(ticks - 1), {TouchStep::kPause, {}});
      m_steps.push_back({TouchStep::kEnd, {{a[0], a[1]}}});
      m_delegate->Touches().Begin({{a[0], a[1]}});
      return false;
    }
    case ScriptOp::kDrag:
      Gesture({{a[0], a[1]}}, {{a[2], a[3]}}, int(a[4]));
      // The nested call plays the queued begin in this tick; with the queue filled it returns
      // before reaching any command.
      return Step(), false;
    case ScriptOp::kDrag2: {
      const double cx = kViewWidth / 2, cy = kViewHeight / 2;
      Gesture(Pair(cx, cy, kFingerGap), Pair(cx + a[0], cy + a[1], kFingerGap), int(a[2]));
      return Step(), false;
    }
    case ScriptOp::kPinch: {
      const double cx = kViewWidth / 2, cy = kViewHeight / 2;
      // The gap stays at 2 or more so the fingers cannot cross: a change of -150 would otherwise
      // give -50.
      Gesture(Pair(cx, cy, kFingerGap), Pair(cx, cy, std::max(2.0, kFingerGap + a[0])), int(a[1]));
      return Step(), false;
    }
    case ScriptOp::kKey:
      m_delegate->Key(c.word);
      return true;
    case ScriptOp::kToggle:
      m_delegate->Toggle(RowOf(c.word));
      return true;
    case ScriptOp::kLocation:
      m_location->Offer({a[0], a[1], a[2]});
      return true;
    case ScriptOp::kNmea:
      if (!m_location->HasTrack()) {
        Fail(c, "\"nmea\" needs a log with fixes (--nmea FILE)");
        return false;
      }
      m_location->StartReplay();
      return true;
    case ScriptOp::kGravity:
      m_delegate->Gravity(a[0], a[1], a[2]);
      return true;
    case ScriptOp::kShot:
      if (!m_host->Shot(c.word)) {
        Fail(c, "the shot " + c.word + " could not be written");
        return false;
      }
      return true;
    case ScriptOp::kPrint:
      if (c.word == "camera") m_host->PrintCamera();
      if (c.word == "target") m_host->PrintTarget(a[0], a[1]);
      if (c.word == "views") *m_out << "views: " << m_delegate->VisibleView() << " " << m_delegate->ViewTitle() << std::endl;
      if (c.word == "clock") {
        // Ticks against the monotonic clock, whatever clock the ticks keep:
        // two of these lines tell the loop's rate between them, and the
        // second the longest tick's work between them.
        char line[120];
        std::snprintf(line, sizeof line, "clock: %ld ticks, %.3f s, longest tick %.1f ms", m_ticks,
                      double(core::Clock::MonotonicMicroseconds()) * 1e-6, double(m_longest_tick) * 1e-3);
        *m_out << line << std::endl;
        m_longest_tick = 0;
      }
      if (c.word == "toolbar")
        *m_out << "toolbar: " << m_delegate->Toolbar() << " network " << (m_delegate->NetworkIndicator() ? "on" : "off")
               << std::endl;
      return true;
    case ScriptOp::kQuit:
      m_delegate->RequestQuit();
      m_done = true;
      return false;
  }
  return true;
}

}  // namespace platform
