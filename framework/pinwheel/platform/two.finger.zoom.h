#pragma once
// Two fingers on a screen read as one zoom: spreading them zooms in by the
// ratio of their distances (a pinch, the mouse's wheel and Ctrl-drag), and
// moving them up together zooms in as much as spreading them by as far (the
// mouse's right-drag, whose fingers keep their distance). The zoom is about
// the point where the fingers came down. Pure arithmetic; main thread.
#include "framework/pinwheel/platform/virtual.touches.h"

namespace platform {

class TwoFingerZoom {
 public:
  void Begin(const Point& a, const Point& b);
  // The fingers moved to a and b: the zoom factor since the last call.
  double Move(const Point& a, const Point& b);
  // Where the fingers came down, between them.
  const Point& Centre() const { return m_centre; }

 private:
  double Span(const Point& a, const Point& b) const;

  Point m_centre;
  double m_span = 1;
};

}  // namespace platform
