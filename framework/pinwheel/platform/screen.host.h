#pragma once
// Shows a screen instead of the globe: the screen registered for the view
// shown (1 settings, 2 about, 4 web view) gets the finger and its ticks, and
// is drawn only when it changed (shown, an input it took changed it, its
// tick says so); nothing is drawn while nothing changes. The drawing itself
// is the drawer's (screen.frames.h on the GL view). Main thread only; the
// screens and the drawer outlive the host.
#include <map>

#include "framework/pinwheel/platform/screen.h"

namespace platform {

class ScreenDrawer {
 public:
  virtual ~ScreenDrawer() = default;
  // Draws one frame of the screen registered for `view` and presents it.
  virtual void DrawFrame(int view, Screen& screen) = 0;
};

class ScreenHost {
 public:
  explicit ScreenHost(ScreenDrawer* drawer) : m_drawer(drawer) {}

  void Register(int view, Screen* screen) { m_screens[view] = screen; }
  // The view now shown; a view without a screen (the globe) shows none.
  void Show(int view);
  bool Showing() const { return m_screen != nullptr; }
  int ShownView() const { return m_screen ? m_view : -1; }
  Screen* ScreenOf(int view) const;

  void Press(double x, double y);
  void Drag(double x, double y, double dx, double dy);
  void Release(double x, double y);
  void Pinch(double cx, double cy, double factor);
  void DoubleTap(double x, double y);
  void Cancel();
  // Something outside the screen may have changed it (a key): its next tick
  // is run even when the loop would sleep.
  void Poke() { m_poked = true; }
  // The window lost its picture (exposed, mapped again): the shown screen
  // is drawn again at the next tick.
  void Redraw() { m_dirty = m_screen != nullptr; }

  // The shown screen's tick, then its frame when it changed.
  void Tick();
  // Its frame now, changed or not (a script's shot).
  void DrawNow();
  // Whether the next tick would do anything.
  bool Wanted() const;
  // Whether the shown screen only waits: busy, nothing else to do, and it
  // names what ends the wait (Screen::WakeSources), which is appended.
  bool Waiting(std::vector<pollfd>* fds, uint64_t* due_us) const;
  // The shown screen's work between ticks (a page's bytes as they come):
  // its tick without its frame, which the next tick draws if it changed.
  void Turn();
  // While the shown screen is busy, whatever else is wanted: what a turn
  // waits on (Screen::WakeSources), appended; false when it names nothing.
  bool TurnSources(std::vector<pollfd>* fds, uint64_t* due_us) const;
  // The shown screen's Screen::WatchDue, UINT64_MAX with none shown, and
  // its Screen::WatchSources, appended.
  uint64_t WatchDue() const { return m_screen ? m_screen->WatchDue() : UINT64_MAX; }
  void WatchSources(std::vector<pollfd>* fds) const {
    if (m_screen) m_screen->WatchSources(fds);
  }
  // Screen::Background of the screens not shown, and the earliest of their
  // BackgroundDue.
  void Background();
  uint64_t BackgroundDue() const;
  // Frames drawn since the host was made.
  unsigned long Frames() const { return m_frames; }

 private:
  ScreenDrawer* m_drawer;
  std::map<int, Screen*> m_screens;
  Screen* m_screen = nullptr;
  int m_view = -1;
  bool m_dirty = false;
  bool m_poked = false;
  unsigned long m_frames = 0;
};

}  // namespace platform
