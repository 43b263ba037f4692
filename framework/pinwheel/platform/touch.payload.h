#pragma once
// Touch events as the globe controller reads them: builds the payloads of
// "Pinwheel.TouchesBegan/Moved/Ended" and "Pinwheel.DoubleTap" from the
// touches of one call (the touches that began, moved or ended together).
// Pure functions; called on the main thread by the touch sources (mouse and
// script). The returned events are the caller's, in publication order.
#include <string>
#include <vector>

#include "framework/core/system/event.h"

namespace platform {

// One touch in view points (origin top left, y down).
struct Touch {
  double x = 0, y = 0;            // where it is now
  double prev_x = 0, prev_y = 0;  // where it was at the previous call
  int tap_count = 1;
};

struct TouchEvent {
  std::string name;
  CallbackMap payload;
};

std::vector<TouchEvent> TouchesBegan(const std::vector<Touch>& touches);
std::vector<TouchEvent> TouchesMoved(const std::vector<Touch>& touches);
std::vector<TouchEvent> TouchesEnded(const std::vector<Touch>& touches);

}  // namespace platform
