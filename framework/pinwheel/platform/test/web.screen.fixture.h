#pragma once
// What the web screen's tests share: a listener of view changes and ticks
// until a page has come. Main thread only.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "framework/pinwheel/platform/web.screen.h"

namespace webtest {

// Remembers the view last changed to.
struct Views : platform::ViewChangeListener {
  void ChangeToView(int to, int) override { shown = to; }
  int shown = -1;
};

// Ticks until the page has come (the loader's own time-outs bound it; this
// only keeps a broken loader from hanging the test).
inline void TickUntilLoaded(platform::WebScreen& screen) {
  const auto start = std::chrono::steady_clock::now();
  do {
    screen.Tick();
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (screen.Busy());
}

}  // namespace webtest
