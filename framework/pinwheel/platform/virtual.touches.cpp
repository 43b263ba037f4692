/*
 * Keeps a set of finger positions and turns each change of it into events for the sink. Begin
 * fills the set, Move and End go through Place, which shifts the positions before the events are
 * built, and Lose empties it with a single LostInput instead of events.
 */
#include "framework/pinwheel/platform/virtual.touches.h"

namespace platform {

void VirtualTouches::Send(const std::vector<TouchEvent>& events) {
  for (const TouchEvent& e : events) m_sink->Publish(e);
}

bool VirtualTouches::Place(const std::vector<Point>& points) {
  // Points match touches by index, so another count is refused whole and nothing is sent.
  if (points.size() != m_touches.size()) return false;
  for (size_t i = 0; i < points.size(); ++i) {
    Touch& t = m_touches[i];
    t.prev_x = t.x;
    t.prev_y = t.y;
    t.x = points[i].x;
    t.y = points[i].y;
  }
  m_last = points;
  return true;
}

void VirtualTouches::Begin(const std::vector<Point>& points, int tap_count) {
  if (!m_touches.empty() || points.empty()) return;
  for (const Point& p : points) {
    Touch t;
    t.x = t.prev_x = p.x;
    t.y = t.prev_y = p.y;
    t.tap_count = points.size() == 1 ? tap_count : 1;
    m_touches.push_back(t);
  }
  m_last = points;
  Send(TouchesBegan(m_touches));
}

void VirtualTouches::Move(const std::vector<Point>& points) {
  if (Place(points)) Send(TouchesMoved(m_touches));
}

void VirtualTouches::End(const std::vector<Point>& points) {
  if (!Place(points)) return;
  // The set is emptied before the sink hears of the end: a sink that asks finds no finger down,
  // while LastPoints still gives the lifted places.
  const std::vector<Touch> ended = std::move(m_touches);
  m_touches.clear();
  Send(TouchesEnded(ended));
}

std::vector<Point> VirtualTouches::Points() const {
  std::vector<Point> points;
  for (const Touch& t : m_touches) points.push_back({t.x, t.y});
  return points;
}

void VirtualTouches::Lose() {
  if (m_touches.empty()) return;
  m_touches.clear();
  m_sink->LostInput();
}

}  // namespace platform
