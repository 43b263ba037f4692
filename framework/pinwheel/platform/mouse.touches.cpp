/*
 * Translates mouse button and pointer events into finger sequences on a VirtualTouches. A button
 * press chooses a mode, and Motion and Release follow that mode until the same button comes up or
 * the touches are lost. A wheel step never enters a mode: its whole pinch begins, moves and ends
 * inside one Press.
 */
#include "framework/pinwheel/platform/mouse.touches.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::vector<Point> MouseTouches::PinchPoints(double half_gap) const {
  return {{m_start_x - half_gap, m_start_y}, {m_start_x + half_gap, m_start_y}};
}

void MouseTouches::Press(int button, double x, double y, double time, bool ctrl) {
  if (m_mode != kNone) return;
  if (button == kWheelUp || button == kWheelDown) {
    if (m_touches->Down()) return;
    m_start_x = x;
    m_start_y = y;
    const double half = kFingerGap / 2;
    // Each finger takes half the step: wheel up moves the half gap from 50 to 56, so the gap grows
    // from 100 to 112.
    const double step = (button == kWheelUp ? kPinchStep : -kPinchStep) / 2;
    m_touches->Begin(PinchPoints(half));
    m_touches->Move(PinchPoints(half + step));
    m_touches->End(PinchPoints(half + step));
    return;
  }
  m_start_x = x;
  m_start_y = y;
  m_button = button;
  if (button == kLeftButton && ctrl) {
    m_mode = kPinch;
    m_touches->Begin(PinchPoints(kFingerGap / 2));
  } else if (button == kLeftButton) {
    const bool double_tap =
        m_have_press && time - m_press_time <= kDoubleTapSeconds + 1e-9 && WithinTapReach(m_press_x, m_press_y, x, y);
    // A third quick press starts a new pair rather than another double tap.
    m_have_press = !double_tap;
    m_press_time = time;
    m_press_x = x;
    m_press_y = y;
    m_mode = kOneFinger;
    m_touches->Begin({{x, y}}, double_tap ? 2 : 1);
  } else if (button == kRightButton) {
    m_mode = kTwoFingers;
    m_touches->Begin({{x - kFingerGap / 2, y}, {x + kFingerGap / 2, y}});
  }
}

void MouseTouches::Moved(double x, double y) {
  // Once out of reach the press stays disqualified, even if the pointer comes back before the
  // release.
  if (!WithinTapReach(m_press_x, m_press_y, x, y)) m_have_press = false;
}

void MouseTouches::Motion(double x, double y, bool buttons_down) {
  if (m_mode == kNone) return;
  if (!buttons_down) return Lost();
  switch (m_mode) {
    case kOneFinger:
      Moved(x, y);
      m_touches->Move({{x, y}});
      break;
    case kTwoFingers:
      m_touches->Move({{x - kFingerGap / 2, y}, {x + kFingerGap / 2, y}});
      break;
    // The half gap changes by half the pointer's travel: 40 px up gives 70, a gap of 140; from 98
    // px down it stays at 1.
    case kPinch:
      // Up spreads the fingers; they never meet.
      m_touches->Move(PinchPoints(std::max(1.0, kFingerGap / 2 + (m_start_y - y) / 2)));
      break;
    case kNone:
      break;
  }
}

void MouseTouches::Release(int button, double x, double y) {
  // Another button's release leaves the gesture running.
  if (m_mode == kNone || button != m_button) return;
  switch (m_mode) {
    case kOneFinger:
      Moved(x, y);
      m_touches->End({{x, y}});
      break;
    case kTwoFingers:
      m_touches->End({{x - kFingerGap / 2, y}, {x + kFingerGap / 2, y}});
      break;
    case kPinch:
      // A pinch ends where its fingers last were; the release position is not used.
      m_touches->End(m_touches->Points());
      break;
    case kNone:
      break;
  }
  m_mode = kNone;
}

void MouseTouches::Lost() {
  m_mode = kNone;
  m_have_press = false;
  m_touches->Lose();
}

}  // namespace platform
