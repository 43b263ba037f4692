#pragma once
// The mouse as fingers: the left button is one finger (a second press within
// 0.3 s and 4 px of a first that was a tap, a press that never went further
// than 4 px from where it went down, is a double tap: a drag, a flick or a
// press lost is no first tap); the right button drags two
// fingers 100 px apart together; a wheel step is a pinch (two fingers begin
// 100 px apart, move to 100 +- 12, end); Ctrl with the left button pinches
// continuously as the pointer moves up (apart) or down (together). Main
// thread only; times in seconds.
#include "framework/pinwheel/platform/tap.reach.h"
#include "framework/pinwheel/platform/virtual.touches.h"

namespace platform {

enum MouseButton { kLeftButton = 1, kMiddleButton = 2, kRightButton = 3, kWheelUp = 4, kWheelDown = 5 };

class MouseTouches {
 public:
  explicit MouseTouches(VirtualTouches* touches) : m_touches(touches) {}

  void Press(int button, double x, double y, double time, bool ctrl);
  void Release(int button, double x, double y);
  // `buttons_down`: whether the pointer's state still holds a button; a
  // motion without one while a drag runs means its release was lost.
  void Motion(double x, double y, bool buttons_down);
  // Focus lost or window unmapped: every touch ends.
  void Lost();
  // Forgets the gesture in progress and its fingers; nothing is sent.
  void Reset() {
    m_mode = kNone;
    m_touches->Forget();
  }

  static constexpr double kDoubleTapSeconds = 0.3;
  static constexpr double kFingerGap = 100;
  static constexpr double kPinchStep = 12;

 private:
  enum Mode { kNone, kOneFinger, kTwoFingers, kPinch };
  std::vector<Point> PinchPoints(double half_gap) const;
  // The finger of a single press is at (x, y): gone further than a tap
  // goes, the press is no first tap of a double tap.
  void Moved(double x, double y);

  VirtualTouches* m_touches;
  Mode m_mode = kNone;
  int m_button = 0;
  double m_start_x = 0, m_start_y = 0;
  // The last single-finger press, for double taps.
  bool m_have_press = false;
  double m_press_time = 0, m_press_x = 0, m_press_y = 0;
};

}  // namespace platform
