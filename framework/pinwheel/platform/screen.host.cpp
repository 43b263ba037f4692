/*
 * Passes input and ticks to the one shown screen and gathers their answers in a single flag,
 * m_dirty, which says that a frame is due. Input only sets the flag; Tick runs the screen and then
 * draws if the flag is set. Wanted, Waiting and TurnSources read the same state without changing
 * it, so that a run loop can choose between ticking and sleeping.
 */
#include "framework/pinwheel/platform/screen.host.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace platform {

Screen* ScreenHost::ScreenOf(int view) const {
  auto found = m_screens.find(view);
  return found == m_screens.end() ? nullptr : found->second;
}

void ScreenHost::Show(int view) {
  Screen* next = ScreenOf(view);
  // Showing the same view again neither calls Hidden nor asks for a frame.
  if (next == m_screen && view == m_view) return;
  if (m_screen) m_screen->Hidden();
  m_screen = next;
  m_view = view;
  m_dirty = next != nullptr;
}

void ScreenHost::Background() {
  for (const auto& [view, screen] : m_screens)
    if (screen && screen != m_screen) screen->Background();
}

uint64_t ScreenHost::BackgroundDue() const {
  uint64_t due = UINT64_MAX;
  for (const auto& [view, screen] : m_screens)
    if (screen && screen != m_screen) due = std::min(due, screen->BackgroundDue());
  return due;
}

void ScreenHost::Press(double x, double y) {
  if (m_screen && m_screen->Press(x, y)) m_dirty = true;
}

void ScreenHost::Drag(double x, double y, double dx, double dy) {
  if (m_screen && m_screen->Drag(x, y, dx, dy)) m_dirty = true;
}

void ScreenHost::Release(double x, double y) {
  if (m_screen && m_screen->Release(x, y)) m_dirty = true;
}

void ScreenHost::Pinch(double cx, double cy, double factor) {
  if (m_screen && m_screen->Pinch(cx, cy, factor)) m_dirty = true;
}

void ScreenHost::DoubleTap(double x, double y) {
  if (m_screen && m_screen->DoubleTap(x, y)) m_dirty = true;
}

void ScreenHost::Cancel() {
  if (m_screen) m_screen->Cancel();
}

void ScreenHost::Tick() {
  m_poked = false;
  if (!m_screen) return;
  if (m_screen->Tick()) m_dirty = true;
  if (m_dirty) DrawNow();
}

void ScreenHost::DrawNow() {
  if (!m_screen) return;
  // Cleared before the drawing, so a Redraw asked for meanwhile is kept for the next tick.
  m_dirty = false;
  ++m_frames;
  if (m_drawer) m_drawer->DrawFrame(m_view, *m_screen);
}

bool ScreenHost::Wanted() const { return m_screen && (m_dirty || m_poked || m_screen->Busy()); }

bool ScreenHost::Waiting(std::vector<pollfd>* fds, uint64_t* due_us) const {
  if (m_dirty || m_poked) return false;
  return TurnSources(fds, due_us);
}

void ScreenHost::Turn() {
  if (m_screen && m_screen->Tick()) m_dirty = true;
}

bool ScreenHost::TurnSources(std::vector<pollfd>* fds, uint64_t* due_us) const {
  if (!m_screen || !m_screen->Busy()) return false;
  const size_t before = fds->size();
  const uint64_t due_before = *due_us;
  // The screen starts from UINT64_MAX, not the caller's time, so that a time it names is noticed
  // even when it is later: with 500 in *due_us and 800 named, 500 stays and the result is still
  // true.
  uint64_t due = UINT64_MAX;
  m_screen->WakeSources(fds, &due);
  if (due < due_before) *due_us = due;
  return fds->size() > before || due != UINT64_MAX;
}

}  // namespace platform
