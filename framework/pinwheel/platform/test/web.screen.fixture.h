#pragma once
// What the web screen's tests share: a listener of view changes, a screen
// over the project's page style and fonts, ticks until a page has come, and
// a process's CPU time.
// Main thread only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/platform/web.screen.h"

namespace webtest {

// Remembers the view last changed to.
struct Views : platform::ViewChangeListener {
  void ChangeToView(int to, int) override { shown = to; }
  int shown = -1;
};

// A web screen whose view prints to `out`; pages and their pictures get the
// loader's minute (a loaded machine's sanitizer build is slow), and the
// test's own server is started before anything is opened.
class ScreenTest : public ::testing::Test {
 protected:
  std::ostringstream out;
  Views views;
  platform::WebView web{&out, "", &views};
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
  platform::WebScreen screen{&web, page::Stylesheet{filetest::ReadFile(QM_PAGE_STYLESHEET)}, &fonts,
                             page::LoaderLimits{2u << 20, 60}};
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

// The CPU time a process has used (from /proc), and whether it has ended
// (gone, or a zombie not yet reaped).
inline double ProcessCpuSeconds(pid_t pid, bool* ended) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  *ended = !std::getline(stat, line);
  const size_t close = line.rfind(')');
  if (*ended || close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 2));
  std::string state, field;
  fields >> state;
  long ticks = 0;
  for (int i = 4; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::atol(field.c_str());
  *ended = state == "Z" || state == "X";
  return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace webtest
