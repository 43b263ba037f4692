// The mouse turned into fingers: what each button, the wheel and a lost
// release publish, read from the payloads the controller would get.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/mouse.touches.h"

namespace {

using namespace platform;

// Each published event as "Name n=.. x=.. ..." with the keys that matter
// for the mouse, and "lost" for input lost.
struct Recorder : TouchSink {
  // Turns one event into a line of text, so that a case can compare a whole gesture as a list of
  // strings.
  void Publish(const TouchEvent& e) override {
    // Values are cut to whole numbers toward zero, so 99.9 would read as 99.
    auto v = [&](const char* k) { return std::to_string(int(e.payload.at(k).number())); };
    // Nine characters are "Pinwheel.", so "Pinwheel.TouchesMoved" becomes "TouchesMoved"; a name
    // shorter than that would throw.
    std::string line = e.name.substr(9) + " n" + v("n");
    if (e.name == "Pinwheel.DoubleTap") line += " cur=" + v("cur.x") + "," + v("cur.y");
    // Keys that are zero are left out, so an expected line that lacks dx also asserts that dx was
    // 0.
    for (const char* k : {"x", "y", "dx", "dy", "z", "dz", "dx2", "dy2"})
      if (e.payload.at(k).number() != 0) line += std::string(" ") + k + "=" + v(k);
    lines.push_back(line);
  }
  // Goes into the same list as the events, so its place among them is checked too.
  void LostInput() override { lines.push_back("lost"); }
  std::vector<std::string> lines;
};

// One gesture and the exact lines it must give, in order. Press takes the button, position, time
// in seconds and whether Ctrl is held; the last argument of Motion says whether the button is
// still down.
struct Case {
  const char* what;
  std::function<void(MouseTouches&)> act;
  std::vector<std::string> expected;
};

TEST(MouseTouches, ButtonsWheelAndLostReleases) {
  const std::vector<Case> cases = {
      {"left drag is one finger",
       [](MouseTouches& m) {
         m.Press(kLeftButton, 100, 200, 0, false);
         m.Motion(110, 195, true);
         m.Release(kLeftButton, 111, 195);
       },
       {"TouchesBegan n1 x=100 y=200", "TouchesMoved n1 x=110 y=195 dx=10 dy=-5", "TouchesEnded n1 x=111 y=195 dx=1"}},
      {"a second press within 0.3 s and 4 px is a double tap",
       [](MouseTouches& m) {
         // The second press lies 4 px off on both axes, about 5.7 px diagonally, so the limit
         // holds for each axis and includes 4. The time runs from press to press, since Release
         // takes none. The TouchesBegan after the DoubleTap has zero x and y; the position is in
         // cur.
         m.Press(kLeftButton, 100, 200, 1.0, false);
         m.Release(kLeftButton, 100, 200);
         m.Press(kLeftButton, 104, 196, 1.3, false);
         m.Release(kLeftButton, 104, 196);
       },
       {"TouchesBegan n1 x=100 y=200", "TouchesEnded n1 x=100 y=200", "DoubleTap n1 cur=104,196", "TouchesBegan n1",
        "TouchesEnded n1 x=104 y=196"}},
      {"too late or too far is a new press",
       [](MouseTouches& m) {
         // The press at 1.31 comes 0.31 s after the first, too late. It then counts as a first tap
         // itself, and the press at 1.4 is soon enough after it but 5 px away.
         m.Press(kLeftButton, 100, 200, 1.0, false);
         m.Release(kLeftButton, 100, 200);
         m.Press(kLeftButton, 100, 200, 1.31, false);
         m.Release(kLeftButton, 100, 200);
         m.Press(kLeftButton, 105, 200, 1.4, false);
         m.Release(kLeftButton, 105, 200);
       },
       {"TouchesBegan n1 x=100 y=200", "TouchesEnded n1 x=100 y=200", "TouchesBegan n1 x=100 y=200",
        "TouchesEnded n1 x=100 y=200", "TouchesBegan n1 x=105 y=200", "TouchesEnded n1 x=105 y=200"}},
      {"a drag, a flick released away or a press lost is no first tap: the next press is one of its own",
       [](MouseTouches& m) {
         // Two flicks from the same point 0.12 s apart.
         m.Press(kLeftButton, 100, 200, 1.0, false);
         m.Motion(100, 150, true);
         m.Release(kLeftButton, 100, 100);
         // Same point and only 0.12 s later, yet single, because the press before it travelled 100
         // px.
         m.Press(kLeftButton, 100, 200, 1.12, false);
         m.Release(kLeftButton, 100, 205);
         // Out and back within the press: it went too far.
         m.Press(kLeftButton, 100, 200, 2.0, false);
         // Five px out spoils the tap even though the release is back at the start, so the press
         // at 2.1 is single.
         m.Motion(100, 205, true);
         m.Motion(100, 200, true);
         m.Release(kLeftButton, 100, 200);
         m.Press(kLeftButton, 100, 200, 2.1, false);
         // Drops the open press without a TouchesEnded and forgets it as a first tap: the press
         // 0.1 s later is single.
         m.Lost();
         m.Press(kLeftButton, 100, 200, 2.2, false);
         m.Release(kLeftButton, 100, 200);
       },
       {"TouchesBegan n1 x=100 y=200", "TouchesMoved n1 x=100 y=150 dy=-50", "TouchesEnded n1 x=100 y=100 dy=-50",
        "TouchesBegan n1 x=100 y=200", "TouchesEnded n1 x=100 y=205 dy=5", "TouchesBegan n1 x=100 y=200",
        "TouchesMoved n1 x=100 y=205 dy=5", "TouchesMoved n1 x=100 y=200 dy=-5", "TouchesEnded n1 x=100 y=200",
        "TouchesBegan n1 x=100 y=200", "lost", "TouchesBegan n1 x=100 y=200", "TouchesEnded n1 x=100 y=200"}},
      {"a press that stayed within 4 px is a tap: a double tap follows",
       [](MouseTouches& m) {
         // No point is more than 4 px from the press on either axis. The dy of -8 at the release
         // is counted from the last motion, 204 to 196, not from the press.
         m.Press(kLeftButton, 100, 200, 1.0, false);
         m.Motion(103, 204, true);
         m.Release(kLeftButton, 104, 196);
         m.Press(kLeftButton, 100, 200, 1.2, false);
         m.Release(kLeftButton, 100, 200);
       },
       {"TouchesBegan n1 x=100 y=200", "TouchesMoved n1 x=103 y=204 dx=3 dy=4",
        "TouchesEnded n1 x=104 y=196 dx=1 dy=-8", "DoubleTap n1 cur=100,200", "TouchesBegan n1",
        "TouchesEnded n1 x=100 y=200"}},
      {"right drag is two fingers 100 px apart moving together",
       [](MouseTouches& m) {
         // The distance z stays 100 while dx2 and dy2 carry the pointer's movement, 10 and 4.
         m.Press(kRightButton, 160, 230, 0, false);
         m.Motion(170, 234, true);
         m.Release(kRightButton, 170, 234);
       },
       {"TouchesBegan n2 z=100", "TouchesMoved n2 z=100 dx2=10 dy2=4", "TouchesEnded n2"}},
      {"wheel up spreads by 12, wheel down pinches by 12",
       [](MouseTouches& m) {
         // A wheel step is a whole gesture from a single Press, with no Release to wait for. Each
         // one starts again from 100, so the step down ends at 88 and not at 100.
         m.Press(kWheelUp, 160, 230, 0, false);
         m.Press(kWheelDown, 160, 230, 0, false);
       },
       {"TouchesBegan n2 z=100", "TouchesMoved n2 z=112 dz=12", "TouchesEnded n2", "TouchesBegan n2 z=100",
        "TouchesMoved n2 z=88 dz=-12", "TouchesEnded n2"}},
      {"ctrl and left pinch as the pointer moves up and down",
       [](MouseTouches& m) {
         // Upward movement adds to z: 230 to 210 gives 120, then 210 to 250 takes 40 off and gives
         // 80. The 10 px sideways leave no trace.
         m.Press(kLeftButton, 160, 230, 0, true);
         m.Motion(160, 210, true);
         m.Motion(170, 250, true);
         m.Release(kLeftButton, 170, 250);
       },
       {"TouchesBegan n2 z=100", "TouchesMoved n2 z=120 dz=20", "TouchesMoved n2 z=80 dz=-40", "TouchesEnded n2"}},
      {"a motion without the button means the release was lost; the late release does nothing",
       [](MouseTouches& m) {
         // The motion that reveals the loss publishes only "lost", not its own position. With no
         // press open, the release and the motion after it publish nothing.
         m.Press(kLeftButton, 100, 200, 0, false);
         m.Motion(120, 200, false);
         m.Release(kLeftButton, 120, 200);
         m.Motion(130, 200, true);
       },
       {"TouchesBegan n1 x=100 y=200", "lost"}},
      {"focus lost during a two-finger drag ends it; the wheel works afterwards",
       [](MouseTouches& m) {
         m.Press(kRightButton, 160, 230, 0, false);
         m.Lost();
         m.Press(kWheelUp, 160, 230, 0, false);
       },
       {"TouchesBegan n2 z=100", "lost", "TouchesBegan n2 z=100", "TouchesMoved n2 z=112 dz=12", "TouchesEnded n2"}},
      {"other buttons and presses during a drag are ignored",
       [](MouseTouches& m) {
         m.Press(kMiddleButton, 1, 1, 0, false);
         // The left button owns the gesture from here: the release of the right button must not
         // end it.
         m.Press(kLeftButton, 100, 200, 0, false);
         m.Press(kRightButton, 100, 200, 0, false);
         m.Press(kWheelDown, 100, 200, 0, false);
         m.Release(kRightButton, 100, 200);
         m.Release(kLeftButton, 100, 200);
       },
       {"TouchesBegan n1 x=100 y=200", "TouchesEnded n1 x=100 y=200"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New objects for each case, so no first tap carries over into the next one.
    Recorder recorder;
    VirtualTouches touches(&recorder);
    MouseTouches mouse(&touches);
    c.act(mouse);
    EXPECT_EQ(recorder.lines, c.expected);
    // No finger may stay down after a gesture, including those that end by being lost.
    EXPECT_EQ(touches.Down(), 0u);
  }
}

}  // namespace
