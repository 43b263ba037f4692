#pragma once
// What the page engine's tests share: the user-agent style sheet and the
// fonts, a page laid out at the web view's size, and its picture as a frame.
#include <poll.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/core/system/clock.h"
#include "framework/framework/test/render.compare.h"
#include "framework/pinwheel/platform/page/app/page.view.h"
#include "framework/pinwheel/platform/page/shared/web.page.h"

namespace pagetest {

constexpr int kWidth = 320;
constexpr int kViewHeight = 416;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline page::Stylesheet TheStylesheet() { return page::Stylesheet{ReadFile(QM_PAGE_STYLESHEET)}; }

inline rendertest::Frame FrameOf(const page::Canvas& canvas) {
  rendertest::Frame f;
  f.width = canvas.width();
  f.height = canvas.height();
  f.rgba = canvas.Pixels();
  return f;
}

// For tests of pages that must be shown: none is meant to run out of time,
// and a loaded machine's sanitizer build may take many times the usual
// seconds to fetch, lay out and draw the larger ones, which must not turn
// a page into an error text. Tests of the bounds set their own.
inline page::LoaderLimits AmpleLoaderLimits() {
  page::LoaderLimits limits;
  limits.seconds = 120;
  limits.picture_seconds = 120;
  return limits;
}
inline page::WorkerOptions AmpleWorkerOptions() {
  page::WorkerOptions options;
  options.seconds = 120;
  return options;
}

// Sleeps as the run loop does while the view is busy: until the loader's or
// the worker's descriptors are ready or the view's next time falls due, at
// most `most_ms` (the loader is also stepped by time; the window's loop
// sleeps as long as the view lets it). False when nothing woke it by then.
inline bool WaitForWork(const page::PageView& view, int most_ms = 5) {
  std::vector<pollfd> fds;
  uint64_t due = UINT64_MAX;
  view.WakeSources(&fds, &due);
  const uint64_t now_us = core::Clock::MonotonicMicroseconds();
  int timeout_ms = most_ms;
  bool timed = false;
  if (due != UINT64_MAX && due > now_us && (due - now_us) / 1000 < uint64_t(timeout_ms)) {
    timeout_ms = int((due - now_us) / 1000);
    timed = true;
  }
  if (due != UINT64_MAX && due <= now_us) return true;
  return poll(fds.data(), fds.size(), timeout_ms) != 0 || timed;
}

}  // namespace pagetest
