// The window's X events turned into the delegate's input (keys need a
// server's keymap and are covered by the window's end-to-end run).
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <sstream>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/app.delegate.h"
#include "framework/pinwheel/platform/test/recording.engine.h"
#include "framework/pinwheel/platform/x.input.h"

namespace {

using namespace platform;

XEvent Button(int type, unsigned button, int x, int y, unsigned state = 0, Time time = 1000) {
  XEvent e = {};
  e.type = type;
  e.xbutton.button = button;
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.state = state;
  e.xbutton.time = time;
  return e;
}

XEvent Motion(int x, int y, unsigned state) {
  XEvent e = {};
  e.type = MotionNotify;
  e.xmotion.x = x;
  e.xmotion.y = y;
  e.xmotion.state = state;
  return e;
}

XEvent Of(int type) {
  XEvent e = {};
  e.type = type;
  return e;
}

TEST(XInput, PointerFocusAndMappingReachTheDelegate) {
  platformtest::RecordingEngine engine;
  std::ostringstream out;
  AppDelegate delegate(&out, "http://localhost", "");
  delegate.Launched(&engine);
  auto handle = [&](XEvent e) {
    engine.calls.clear();
    HandleXEvent(&e, &delegate);
    return engine.calls;
  };
  using Calls = std::vector<std::string>;
  EXPECT_EQ(handle(Button(ButtonPress, 1, 100, 200)), (Calls{"TouchesBegan n=1 x=100 y=200"}));
  EXPECT_EQ(handle(Motion(110, 200, Button1Mask)), (Calls{"TouchesMoved dx=10 n=1 x=110 y=200"}));
  EXPECT_EQ(handle(Of(FocusOut)), (Calls{"lost"}));
  EXPECT_EQ(handle(Button(ButtonRelease, 1, 110, 200)), Calls{});
  // Ctrl with the left button pinches.
  EXPECT_EQ(handle(Button(ButtonPress, 1, 160, 230, ControlMask, 5000)), (Calls{"TouchesBegan n=2 z=100"}));
  EXPECT_EQ(handle(Motion(160, 220, Button1Mask | ControlMask)), (Calls{"TouchesMoved dz=10 n=2 z=110"}));
  EXPECT_EQ(handle(Button(ButtonRelease, 1, 160, 220)), (Calls{"TouchesEnded n=2"}));

  // Unmapped, the timer stops and fingers are lost; mapped again, one timer
  // runs and the next tick repaints.
  handle(Button(ButtonPress, 3, 160, 230));
  EXPECT_EQ(handle(Of(UnmapNotify)), (Calls{"lost"}));
  EXPECT_EQ(delegate.Timers(), 0);
  handle(Of(MapNotify));
  handle(Of(MapNotify));
  EXPECT_EQ(delegate.Timers(), 1);
  engine.calls.clear();
  delegate.Tick();
  EXPECT_EQ(engine.calls, (Calls{"label", "network", "update", "run"}));

  // Given a taller window than asked for (a window manager's choice), the
  // picture stays at its bottom left: the pointer is read from there.
  XEvent configure = Of(ConfigureNotify);
  configure.xconfigure.width = 400;
  configure.xconfigure.height = 600;
  handle(configure);
  EXPECT_EQ(handle(Button(ButtonPress, 1, 100, 340, 0, 9000)), (Calls{"TouchesBegan n=1 x=100 y=200"}));
  EXPECT_EQ(handle(Button(ButtonRelease, 1, 100, 340)), (Calls{"TouchesEnded n=1 x=100 y=200"}));
  configure.xconfigure.height = 460;
  handle(configure);
  EXPECT_EQ(ViewPointOf(5, 7, 300).y, 167);

  // On the about screen a click of any button, a wheel step or Ctrl with
  // the left button returns to the settings, and its release does nothing.
  delegate.GotoMenu();
  const struct {
    unsigned button, state;
  } presses[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {1, ControlMask}};
  for (const auto& press : presses) {
    delegate.Settings().Select(0, 0);
    ASSERT_EQ(delegate.VisibleView(), kAboutView);
    EXPECT_EQ(handle(Button(ButtonPress, press.button, 160, 300, press.state, 20000)), Calls{});
    EXPECT_EQ(delegate.VisibleView(), kSettingsView) << "button " << press.button;
    EXPECT_EQ(handle(Button(ButtonRelease, press.button, 160, 300)), Calls{});
    EXPECT_EQ(delegate.VisibleView(), kSettingsView) << "button " << press.button;
  }
}

}  // namespace
