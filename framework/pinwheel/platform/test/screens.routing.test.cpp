// Where a finger goes and when a screen is drawn, without a GL view: the
// toolbar's layout and its buttons, the delegate sending each touch to the
// toolbar, the shown screen or the globe, the host drawing a screen only
// when it changed, and the settings screen's taps.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/app.delegate.h"
#include "framework/pinwheel/platform/screen.host.h"
#include "framework/pinwheel/platform/settings.screen.h"
#include "framework/pinwheel/platform/test/recording.engine.h"
#include "framework/pinwheel/platform/toolbar.h"

namespace {

using namespace platform;
using platformtest::RecordingEngine;
using Calls = std::vector<std::string>;

// Every button's image is 28 points wide, as the bundle's are.
void LayOut(Toolbar& toolbar) {
  toolbar.Layout([](const ToolbarItem&) { return 28.0; });
}

TEST(Toolbar, SpacesShareWhatTheButtonsLeaveAndAButtonActsWhenReleasedOverItself) {
  std::vector<std::string> ran;
  auto button = [&ran](const std::string& name) {
    ToolbarItem item;
    item.kind = ToolbarItem::kImageButton;
    item.image = name;
    item.action = [&ran, name] { ran.push_back(name); };
    return item;
  };
  Toolbar toolbar({0, 420, 320, 40});
  toolbar.SetItems({{}, button("locate"), {}, button("view"), {}, button("info"), {}});
  LayOut(toolbar);
  // Buttons 28 + 2 x 10 wide, the four spaces (320 - 144) / 4 each.
  const double lefts[] = {0, 44, 92, 136, 184, 228, 276};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_DOUBLE_EQ(toolbar.ItemRect(i).x, lefts[i]) << i;
    EXPECT_DOUBLE_EQ(toolbar.ItemRect(i).y, 420) << i;
  }
  struct Case {
    double down_x, down_y, up_x, up_y;
    bool press_lit;
    std::vector<std::string> ran;
  };
  const Case cases[] = {
      {252, 440, 252, 440, true, {"info"}},      // a tap on info
      {252, 440, 260, 455, true, {"info"}},      // moved, still over it
      {252, 440, 68, 440, true, {}},             // slid off onto locate
      {20, 440, 68, 440, false, {}},             // down on a space
      {68, 421, 68, 459, true, {"locate"}},      // edges of the bar
      {160, 419, 160, 440, false, {}},           // above the bar
  };
  for (const Case& c : cases) {
    ran.clear();
    EXPECT_EQ(toolbar.Press(c.down_x, c.down_y), c.press_lit) << c.down_x << "," << c.down_y;
    toolbar.Release(c.up_x, c.up_y);
    EXPECT_EQ(ran, c.ran) << c.down_x << "," << c.down_y << " to " << c.up_x << "," << c.up_y;
  }
  // A lost finger acts on nothing.
  ran.clear();
  toolbar.Press(160, 440);
  toolbar.Cancel();
  toolbar.Release(160, 440);
  EXPECT_TRUE(ran.empty());
}

struct CountingDrawer : ScreenDrawer {
  void DrawFrame(int view, Screen&) override { drawn.push_back(view); }
  std::vector<int> drawn;
};

// A screen that records its fingers and says it changed when told to.
struct RecordingScreen : Screen {
  void Draw(ScreenCanvas&) override {}
  bool Tick() override { return std::exchange(changed, false); }
  bool Busy() const override { return busy; }
  bool Press(double x, double y) override { return Record("press", x, y), press_changes; }
  bool Drag(double x, double y, double dx, double dy) override {
    Record("drag", x, y);
    calls.back() += " by " + std::to_string(int(dx)) + "," + std::to_string(int(dy));
    return false;
  }
  bool Release(double x, double y) override { return Record("release", x, y), false; }
  bool Pinch(double cx, double cy, double factor) override {
    Record("pinch", cx, cy);
    calls.back() += " x" + std::to_string(factor).substr(0, 4);
    return false;
  }
  bool DoubleTap(double x, double y) override { return Record("doubletap", x, y), false; }
  void Cancel() override { calls.push_back("cancel"); }
  void Hidden() override { calls.push_back("hidden"); }
  void Record(const std::string& what, double x, double y) {
    calls.push_back(what + " " + std::to_string(int(x)) + "," + std::to_string(int(y)));
  }
  Calls calls;
  bool changed = false, busy = false, press_changes = false;
};

class Routing : public testing::Test {
 protected:
  void SetUp() override {
    host.Register(kSettingsView, &screen);
    delegate.AttachScreens(&host, [this](Toolbar& toolbar) {
      LayOut(toolbar);
      ++paints;
    });
    delegate.Launched(&engine);
  }
  Calls TouchCalls() {
    Calls touches;
    for (const std::string& c : engine.calls)
      if (c.find("Touches") == 0 || c.find("DoubleTap") == 0) touches.push_back(c);
    engine.calls.clear();
    return touches;
  }
  std::ostringstream out;
  RecordingEngine engine;
  AppDelegate delegate{&out, "http://click.example", ""};
  CountingDrawer drawer;
  ScreenHost host{&drawer};
  RecordingScreen screen;
  int paints = 0;
};

TEST_F(Routing, AFingerStaysWithWhatItWentDownOnNeverTheGlobeUnderTheToolbar) {
  EXPECT_EQ(paints, 1);  // the toolbar was laid out and painted at launch
  VirtualTouches& touches = delegate.Touches();
  // On the toolbar: the globe hears nothing; the button lights, then acts.
  touches.Begin({{252, 440}});
  touches.Move({{250, 430}});
  EXPECT_EQ(TouchCalls(), Calls{});
  EXPECT_EQ(paints, 2);
  touches.End({{250, 430}});
  EXPECT_EQ(TouchCalls(), Calls{});
  EXPECT_EQ(delegate.VisibleView(), kSettingsView);
  delegate.ChangeToView(kGlobeView, kSettingsView);

  // A double tap on a toolbar button reaches the globe neither.
  touches.Begin({{68, 440}}, 2);
  touches.End({{68, 440}});
  EXPECT_EQ(engine.calls, Calls{"fly"});
  EXPECT_EQ(TouchCalls(), Calls{});

  // On the globe: every event of the finger reaches it, dragged over the
  // toolbar too; two fingers are the globe's wherever they land.
  touches.Begin({{160, 200}});
  touches.Move({{160, 440}});
  touches.End({{160, 440}});
  EXPECT_EQ(TouchCalls(), (Calls{"TouchesBegan n=1 x=160 y=200", "TouchesMoved dy=240 n=1 x=160 y=440",
                                 "TouchesEnded n=1 x=160 y=440"}));
  touches.Begin({{160, 400}, {160, 440}});
  touches.End({{160, 400}, {160, 440}});
  EXPECT_EQ(TouchCalls().size(), 2u);
  touches.Begin({{68, 440}, {252, 440}});
  touches.End({{68, 440}, {252, 440}});
  EXPECT_EQ(TouchCalls().size(), 2u);
  EXPECT_EQ(delegate.VisibleView(), kGlobeView);

  // A finger on the toolbar lost (focus) lets go of the button: its action
  // does not run when the next touch ends elsewhere.
  touches.Begin({{252, 440}});
  touches.Lose();
  touches.Begin({{160, 200}});
  touches.End({{252, 440}});
  EXPECT_EQ(delegate.VisibleView(), kGlobeView);
  EXPECT_EQ(TouchCalls().size(), 2u);
}

TEST_F(Routing, AShownScreenTakesTheFingerAndIsDrawnOnlyWhenItChanged) {
  delegate.Tick();
  EXPECT_TRUE(delegate.Idle());
  delegate.Key("info");
  EXPECT_FALSE(delegate.Idle());  // shown: its first frame is due
  engine.calls.clear();
  delegate.Tick();
  EXPECT_EQ(drawer.drawn, std::vector<int>{kSettingsView});
  EXPECT_EQ(engine.calls, Calls{});  // no globe frame behind it
  for (int i = 0; i < 5; ++i) delegate.Tick();
  EXPECT_EQ(drawer.drawn.size(), 1u);
  EXPECT_TRUE(delegate.Idle());

  VirtualTouches& touches = delegate.Touches();
  touches.Begin({{100, 430}});  // where the globe's toolbar would be
  touches.Move({{110, 420}});
  touches.End({{110, 420}});
  EXPECT_EQ(screen.calls, (Calls{"press 100,430", "drag 110,420 by 10,-10", "release 110,420"}));
  EXPECT_EQ(TouchCalls(), Calls{});
  // Two fingers are a pinch about where they came down, by the ratio of
  // their spans; moving up together counts as spreading them (the mouse's
  // right-drag); the wheel is a pinch step, Ctrl-drag a continuous one.
  // None reaches the globe.
  screen.calls.clear();
  touches.Begin({{100, 430}, {200, 430}});
  touches.Move({{110, 430}, {210, 430}});
  touches.Move({{100, 430}, {250, 430}});
  touches.End({{100, 430}, {250, 430}});
  MouseTouches& mouse = delegate.Mouse();
  mouse.Press(kWheelUp, 40, 50, 1.0, false);
  mouse.Press(kWheelDown, 40, 50, 1.0, false);
  mouse.Press(kRightButton, 160, 300, 2.0, false);
  mouse.Motion(160, 250, true);
  mouse.Motion(160, 350, true);
  mouse.Release(kRightButton, 160, 350);
  mouse.Press(kLeftButton, 160, 300, 3.0, true);
  mouse.Motion(160, 200, true);
  mouse.Release(kLeftButton, 160, 200);
  EXPECT_EQ(screen.calls, (Calls{"pinch 150,430 x1.00", "pinch 150,430 x1.50", "pinch 40,50 x1.12",
                                 "pinch 40,50 x0.88", "pinch 160,300 x1.50", "pinch 160,300 x0.33",
                                 "pinch 160,300 x2.00"}));
  EXPECT_EQ(TouchCalls(), Calls{});
  // A double tap: the first tap is a tap; the second is the double tap
  // alone, no press or release of its own.
  screen.calls.clear();
  mouse.Press(kLeftButton, 50, 60, 4.0, false);
  mouse.Release(kLeftButton, 50, 60);
  mouse.Press(kLeftButton, 51, 60, 4.2, false);
  mouse.Release(kLeftButton, 51, 60);
  mouse.Press(kLeftButton, 90, 90, 5.0, false);
  mouse.Release(kLeftButton, 90, 90);
  EXPECT_EQ(screen.calls, (Calls{"press 50,60", "release 50,60", "doubletap 51,60", "press 90,90", "release 90,90"}));
  EXPECT_EQ(TouchCalls(), Calls{});
  delegate.Tick();
  EXPECT_EQ(drawer.drawn.size(), 1u);  // the screen said nothing changed

  // A press that changes the picture, a tick that does and a key that may:
  // each is drawn (the key only when the screen's tick says so).
  screen.press_changes = true;
  touches.Begin({{10, 10}});
  EXPECT_FALSE(delegate.Idle());
  delegate.Tick();
  EXPECT_EQ(drawer.drawn.size(), 2u);
  screen.changed = true;
  delegate.Tick();
  EXPECT_EQ(drawer.drawn.size(), 3u);
  delegate.Key("x");
  EXPECT_FALSE(delegate.Idle());
  delegate.Tick();
  EXPECT_EQ(drawer.drawn.size(), 3u);
  EXPECT_TRUE(delegate.Idle());
  // The window exposed: the screen is drawn again.
  delegate.RequestRepaint();
  EXPECT_FALSE(delegate.Idle());
  delegate.Tick();
  EXPECT_EQ(drawer.drawn.size(), 4u);
  // A busy screen keeps the loop ticking without being drawn.
  screen.busy = true;
  EXPECT_FALSE(delegate.Idle());
  screen.busy = false;

  // Back on the globe the screen is told, and the globe repaints.
  screen.calls.clear();
  delegate.Key("Escape");
  EXPECT_EQ(screen.calls.back(), "hidden");
  engine.calls.clear();
  delegate.Tick();
  EXPECT_EQ(engine.calls, (Calls{"label", "network", "update", "run"}));
  EXPECT_EQ(drawer.drawn.size(), 4u);
}

TEST_F(Routing, SettingsTapsFlipSwitchesOpenAboutAndGoBack) {
  SettingsScreen settings(&delegate.Settings(), &delegate, [this](int row) { delegate.Toggle(row); });
  delegate.GotoMenu();
  auto tap = [&](const ScreenRect& r, double dx = 0) {
    const double x = r.x + r.w / 2, y = r.y + r.h / 2;
    settings.Press(x, y);
    settings.Release(x + dx, y);
  };
  engine.calls.clear();
  tap(SettingsScreen::Switch(1));
  EXPECT_EQ(engine.calls, Calls{"enable 1 off of 1"});
  EXPECT_NE(out.str().find("view: 1 Settings: Borders on, City Names off, Wikipedia Articles on"), std::string::npos);
  // Released away from the switch: nothing.
  engine.calls.clear();
  tap(SettingsScreen::Switch(0), -100);
  EXPECT_EQ(engine.calls, Calls{});
  // The row around the switch is not the switch.
  const ScreenRect row = SettingsScreen::LayerRow(2);
  settings.Press(row.x + 20, row.y + 20);
  settings.Release(row.x + 20, row.y + 20);
  EXPECT_EQ(engine.calls, Calls{});
  tap(SettingsScreen::Switch(2));
  EXPECT_EQ(engine.calls, Calls{"enable 2 off of 1"});
  // A pressed cell is not highlighted (nothing to draw again); the back
  // button is.
  const ScreenRect about = SettingsScreen::AboutRow(), back = SettingsScreen::BackButton();
  EXPECT_FALSE(settings.Press(about.x + 20, about.y + 20));
  settings.Cancel();
  EXPECT_TRUE(settings.Press(back.x + 5, back.y + 5));
  settings.Cancel();
  tap(SettingsScreen::AboutRow());
  EXPECT_EQ(delegate.VisibleView(), kAboutView);
  delegate.Key("space");
  EXPECT_EQ(delegate.VisibleView(), kSettingsView);
  tap(SettingsScreen::BackButton());
  EXPECT_EQ(delegate.VisibleView(), kGlobeView);
}

}  // namespace
