/*
 * Turns the touches of one call into named events carrying a map of numbers. Each builder starts
 * from a payload of zeros and fills in what the touch count calls for: position and movement for
 * one finger, distance for two. Nothing is kept between calls; movement comes from the previous
 * position stored in each touch.
 */
#include "framework/pinwheel/platform/touch.payload.h"

#include <cmath>

namespace platform {

namespace {

// Every payload carries these keys, 0 unless a handler sets them.
CallbackMap EmptyPayload(size_t count) {
  CallbackMap payload;
  for (const char* key : {"n", "x", "y", "z", "dx", "dy", "dz", "dx2", "dy2"}) payload[key] = CallbackData(0.0);
  payload["n"] = CallbackData(double(count));
  return payload;
}

void Set(CallbackMap& payload, const char* key, double value) { payload[key] = CallbackData(value); }

// The distance of two points with each axis difference cut to whole points
// first, the root cut again.
double Distance(double ax, double ay, double bx, double by) {
  // From (10.2, 0) to (13.9, 4.8) the differences 3.7 and 4.8 become 3 and 4, and the result is 5.
  const double dx = std::trunc(bx - ax), dy = std::trunc(by - ay);
  return std::trunc(std::sqrt(dx * dx + dy * dy));
}

void SetOneTouchMotion(CallbackMap& payload, const Touch& t) {
  Set(payload, "x", std::trunc(t.x));
  Set(payload, "y", std::trunc(t.y));
  // The difference is cut, not the two positions: from 10.9 to 11.1 x goes from 10 to 11 while dx
  // stays 0.
  Set(payload, "dx", std::trunc(t.x - t.prev_x));
  Set(payload, "dy", std::trunc(t.y - t.prev_y));
}

}  // namespace

std::vector<TouchEvent> TouchesBegan(const std::vector<Touch>& touches) {
  std::vector<TouchEvent> events;
  CallbackMap payload = EmptyPayload(touches.size());
  if (touches.size() == 1 && touches[0].tap_count > 1) {
    // The double tap leaves x and y at 0, so the press that follows lands
    // at the view's corner: kept as the phone does it.
    const Touch& t = touches[0];
    Set(payload, "cur.x", std::trunc(t.x));
    Set(payload, "cur.y", std::trunc(t.y));
    Set(payload, "prev.x", std::trunc(t.prev_x));
    Set(payload, "prev.y", std::trunc(t.prev_y));
    // Pushed as a copy, because the same payload goes on into the TouchesBegan event after it,
    // which then carries the cur and prev keys too.
    events.push_back({"Pinwheel.DoubleTap", payload});
  } else if (touches.size() == 1) {
    Set(payload, "x", std::trunc(touches[0].x));
    Set(payload, "y", std::trunc(touches[0].y));
  } else if (touches.size() == 2) {
    Set(payload, "z", Distance(touches[0].x, touches[0].y, touches[1].x, touches[1].y));
  }
  events.push_back({"Pinwheel.TouchesBegan", std::move(payload)});
  return events;
}

std::vector<TouchEvent> TouchesMoved(const std::vector<Touch>& touches) {
  std::vector<TouchEvent> events;
  CallbackMap payload = EmptyPayload(touches.size());
  if (touches.size() == 1) {
    SetOneTouchMotion(payload, touches[0]);
  } else if (touches.size() == 2) {
    const Touch &a = touches[0], &b = touches[1];
    const double now = Distance(a.x, a.y, b.x, b.y);
    Set(payload, "z", now);
    // Positive when the fingers spread, negative when they close.
    Set(payload, "dz", now - Distance(a.prev_x, a.prev_y, b.prev_x, b.prev_y));
    const double sum_x = std::trunc(a.x - a.prev_x) + std::trunc(b.x - b.prev_x);
    const double sum_y = std::trunc(a.y - a.prev_y) + std::trunc(b.y - b.prev_y);
    // The mean movement of both fingers, each cut before adding: 3.8 and 2.9 give 3 + 2 = 5, then
    // 2.5 is cut to 2. Equal and opposite movements cancel to 0.
    Set(payload, "dx2", std::trunc(sum_x / 2));
    Set(payload, "dy2", std::trunc(sum_y / 2));
  } else {
    // No touches, or three and more, publish no move at all, whereas began and ended still send an
    // event with the count.
    return events;
  }
  events.push_back({"Pinwheel.TouchesMoved", std::move(payload)});
  return events;
}

std::vector<TouchEvent> TouchesEnded(const std::vector<Touch>& touches) {
  CallbackMap payload = EmptyPayload(touches.size());
  // Two fingers lifted together report only n; their z stays 0.
  if (touches.size() == 1) SetOneTouchMotion(payload, touches[0]);
  std::vector<TouchEvent> events;
  events.push_back({"Pinwheel.TouchesEnded", std::move(payload)});
  return events;
}

}  // namespace platform
