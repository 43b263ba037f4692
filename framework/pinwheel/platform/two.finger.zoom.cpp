#include "framework/pinwheel/platform/two.finger.zoom.h"

#include <algorithm>
#include <cmath>

namespace platform {

double TwoFingerZoom::Span(const Point& a, const Point& b) const {
  const double rise = m_centre.y - (a.y + b.y) / 2;
  // Never below a pixel: fingers that meet (or a drag far down) stop the
  // zoom out there rather than turn it over.
  return std::max(1.0, std::hypot(a.x - b.x, a.y - b.y) + rise);
}

void TwoFingerZoom::Begin(const Point& a, const Point& b) {
  m_centre = {(a.x + b.x) / 2, (a.y + b.y) / 2};
  m_span = Span(a, b);
}

double TwoFingerZoom::Move(const Point& a, const Point& b) {
  const double span = Span(a, b);
  const double factor = span / m_span;
  m_span = span;
  return factor;
}

}  // namespace platform
