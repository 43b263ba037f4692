#pragma once
// A screen shown instead of the globe (the settings, the about screen, the
// web view): it draws its whole picture on request and takes one finger,
// pinches, double taps and its own ticks. The screen host (screen.host.h)
// decides when it is drawn. Main thread only.
#include <poll.h>

#include <cstdint>
#include <vector>

namespace platform {

class ScreenCanvas;

class Screen {
 public:
  virtual ~Screen() = default;
  // The whole picture, over a black view.
  virtual void Draw(ScreenCanvas& canvas) = 0;
  // Once a tick while shown, before any drawing; true when the picture
  // changed (the screen is then drawn).
  virtual bool Tick() { return false; }
  // True while ticks are wanted though nothing changed yet (a load in
  // flight).
  virtual bool Busy() const { return false; }
  // While Busy(), what the run loop sleeps on instead of ticking at every
  // deadline: appends the descriptors (with the poll events wanted) whose
  // readiness means the next tick has work, and lowers `due_us` to the
  // time (core::Clock::MonotonicMicroseconds) by which it must tick anyway.
  // The caller starts `due_us` at UINT64_MAX, which stands for no time. A
  // busy screen that names neither is ticked at every deadline. The
  // descriptors stay the screen's.
  virtual void WakeSources(std::vector<pollfd>*, uint64_t*) const {}
  // When the screen, though not busy, must be ticked again to look at
  // something it watches (a page worker that ended, to be reaped), in
  // core::Clock::MonotonicMicroseconds; UINT64_MAX for never. A sleeping
  // loop wakes for it; such a tick draws nothing unless the picture
  // changed. Not a reason to keep a headless run from settling.
  virtual uint64_t WatchDue() const { return UINT64_MAX; }
  // The same for descriptors, appended with the poll events wanted: one
  // that is ready means the screen must be ticked though not busy (an idle
  // page worker's CPU-time alarm). They stay the screen's.
  virtual void WatchSources(std::vector<pollfd>*) const {}
  // One finger in view points; true when the picture changed.
  virtual bool Press(double, double) { return false; }
  virtual bool Drag(double, double, double, double) { return false; }
  virtual bool Release(double, double) { return false; }
  // Two fingers spread (`factor` above 1) or drawn together around view
  // point (cx, cy); true when the picture changed.
  virtual bool Pinch(double /*cx*/, double /*cy*/, double /*factor*/) { return false; }
  // A second tap close in time and place to the first, at a view point; the
  // finger's press and release that follow are not sent.
  virtual bool DoubleTap(double, double) { return false; }
  // The finger was lost (focus, the window unmapped).
  virtual void Cancel() {}
  // Another view is shown now.
  virtual void Hidden() {}
  // A tick while another view is shown (the globe's too): bounded work
  // that never waits, such as reaping a process the screen ended.
  virtual void Background() {}
  // When Background must run though the loop sleeps, in
  // core::Clock::MonotonicMicroseconds; UINT64_MAX for never.
  virtual uint64_t BackgroundDue() const { return UINT64_MAX; }
};

}  // namespace platform
