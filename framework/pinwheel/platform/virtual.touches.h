#pragma once
// The fingers on the glass, for the sources that have none: the mouse and the
// script put virtual touches down, move them and lift them, and every change
// becomes the payloads of touch.payload.h handed to a sink. Main thread only.
#include <vector>

#include "framework/pinwheel/platform/touch.payload.h"

namespace platform {

struct Point {
  double x = 0, y = 0;
};

// Where the touch events go: the delegate publishes them between ticks and
// ends every touch in the controller when input is lost.
class TouchSink {
 public:
  virtual ~TouchSink() = default;
  virtual void Publish(const TouchEvent& event) = 0;
  virtual void LostInput() = 0;
};

class VirtualTouches {
 public:
  explicit VirtualTouches(TouchSink* sink) : m_sink(sink) {}

  // Puts one or more fingers down (none may be down yet); a tap count above 1
  // makes a single finger a double tap.
  void Begin(const std::vector<Point>& points, int tap_count = 1);
  // Moves the fingers that are down to these points, in the order they came.
  void Move(const std::vector<Point>& points);
  // Lifts every finger at these points.
  void End(const std::vector<Point>& points);
  // The platform lost the touches (focus, unmapped window, a release that
  // never came): the sink ends them all; nothing is published.
  void Lose();

  // Forgets every touch without telling the sink (the caller ends them).
  void Forget() { m_touches.clear(); }

  size_t Down() const { return m_touches.size(); }
  // Where the fingers that are down are now.
  std::vector<Point> Points() const;
  // Where the fingers of the last change are: those down, or those just
  // lifted while their end is sent.
  const std::vector<Point>& LastPoints() const { return m_last; }

 private:
  void Send(const std::vector<TouchEvent>& events);
  // Moves each touch to its point, its old place becoming the previous one.
  bool Place(const std::vector<Point>& points);

  TouchSink* m_sink;
  std::vector<Touch> m_touches;
  std::vector<Point> m_last;
};

}  // namespace platform
