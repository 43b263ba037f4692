// The overlay's controller: its events, layout, rose picking, frame time and
// slider opacity, and what it does without a camera or with a layout too
// small for its parts.
#include <climits>
#include <map>
#include <string>

#include "framework/core/test/file.fixtures.h"
#include "quillmoor/client/ui/test/compass.fixture.h"

namespace uitest {
namespace {

using CompassEvents = CompassFixture;

TEST_F(CompassEvents, EnablingReadsTheThirdInteger) {
  struct Case {
    int a, b, c;
    bool enabled;
  } cases[] = {{0, 0, 1, true}, {1, 1, 0, false}, {0, 0, -7, true}, {5, 5, 0, false}};
  for (const Case& c : cases) {
    compass.HandleEvent("setenabled", c.a, c.b, c.c);
    EXPECT_EQ(compass.m_enabled, c.enabled) << c.a << c.b << c.c;
  }
}

TEST_F(CompassEvents, SizeLaysOutTheRoseAndBothBars) {
  struct Case {
    int w, h;
    AABR<int> area;
    Vector2<float> zoom0, zoom1, pitch0, pitch1;
  } cases[] = {
      {320, 480, AABR<int>(25, 0, 319, 455), {25, 467}, {320, 467}, {12, 0}, {12, 455}},
      {120, 120, AABR<int>(25, 0, 119, 95), {25, 107}, {120, 107}, {12, 0}, {12, 95}},
  };
  for (const Case& c : cases) {
    compass.HandleEvent("size", c.w, c.h, 0);
    EXPECT_TRUE(compass.m_layout_usable);
    EXPECT_EQ(compass.m_compass_rect, c.area) << c.w;
    EXPECT_EQ(compass.m_zoom_slider.m_p0, c.zoom0) << c.w;
    EXPECT_EQ(compass.m_zoom_slider.m_p1, c.zoom1) << c.w;
    EXPECT_EQ(compass.m_pitch_slider.m_p0, c.pitch0) << c.w;
    EXPECT_EQ(compass.m_pitch_slider.m_p1, c.pitch1) << c.w;
  }
}

// Names and keys outside the table, a null name and absurd integers change
// nothing beyond what the table says.
TEST_F(CompassEvents, OnlyTheTableIsHeard) {
  Ready();
  Place(0.1, 0.2, 5000);
  Frame();
  const Vector3<double> pos = Position(), ori = Orientation();
  struct Case {
    const char* name;
    int a, b, c;
  } ignored[] = {
      {nullptr, 1, 2, 3},          {"", 1, 2, 3},           {"SIZE", 10, 10, 0},
      {"mousedrag", 5, 5, 0},      {"onkeypress", 0, 0, 38}, {"onkeypress", 0, 0, 40},
      {"onkeypress", 39, 39, 0},   {"keypress", 0, 0, 39},  {"setenable", 0, 0, 0},
      {"onkeypress", INT_MIN, INT_MAX, INT_MIN},
  };
  for (const Case& c : ignored) {
    compass.HandleEvent(c.name, c.a, c.b, c.c);
    EXPECT_TRUE(compass.m_enabled);
    EXPECT_EQ(compass.m_compass_rect, AABR<int>(25, 0, 319, 455));
    EXPECT_EQ(compass.m_heading_target, kUnset);
    EXPECT_TRUE(compass.m_mode.empty());
  }
  // Absurd pixels and counts for every event of the table: nothing breaks,
  // the camera stays finite.
  for (const char* name : {"mousedown", "mousemove", "mousewheel", "mouseclick", "mouseup"})
    for (int v : {INT_MIN, INT_MAX, -1})
      compass.HandleEvent(name, v, v, v);
  Frame();
  const Vector3<double> p = Position(), o = Orientation();
  for (double v : {p.x, p.y, p.z, o.x, o.y, o.z}) EXPECT_TRUE(std::isfinite(v));
  (void)pos;
  (void)ori;
  compass.HandleEvent("onkeypress", INT_MIN, INT_MAX, 39);
  EXPECT_EQ(compass.m_heading_target, 0.0);
}

TEST_F(CompassEvents, QuarterClicksSetTheHeadingTarget) {
  Ready();
  Frame();
  struct Case {
    double angle;  // counter-clockwise from the top
    double heading;
  } cases[] = {{0, 0.0}, {kPi / 2, kPi / 2}, {kPi, -kPi}, {-kPi / 2, -kPi / 2}};
  for (const Case& c : cases) {
    compass.m_heading_target = kUnset;
    const Vector2<int> p = RosePixel(0.75, c.angle);
    compass.HandleEvent("mouseclick", p.x, p.y, 0);
    EXPECT_EQ(compass.m_heading_target, c.heading) << c.angle;
  }
  compass.m_heading_target = kUnset;
  const Vector2<int> inner = RosePixel(0.3, 1.0);
  compass.HandleEvent("mouseclick", inner.x, inner.y, 0);
  EXPECT_EQ(compass.m_heading_target, kUnset);
  // Disabled, or with another button: nothing.
  const Vector2<int> top = RosePixel(0.75, 0);
  compass.HandleEvent("mouseclick", top.x, top.y, 1);
  EXPECT_EQ(compass.m_heading_target, kUnset);
  compass.HandleEvent("setenabled", 0, 0, 0);
  compass.HandleEvent("mouseclick", top.x, top.y, 0);
  EXPECT_EQ(compass.m_heading_target, kUnset);
}

TEST_F(CompassEvents, RingDragTurnsTheHeadingAndWrapsIt) {
  Ready();
  Frame();
  EXPECT_EQ(compass.m_new_heading, kUnset);
  // A quarter turn counter-clockwise from the right to the top.
  const Vector2<int> right = RosePixel(0.75, -kPi / 2), top = RosePixel(0.75, 0);
  compass.HandleEvent("mousedown", right.x, right.y, 0);
  compass.HandleEvent("mousemove", top.x, top.y, 0);
  EXPECT_NEAR(compass.m_new_heading, -kPi / 2, 0.02);
  compass.HandleEvent("mouseup", top.x, top.y, 0);
  EXPECT_EQ(compass.m_new_heading, kUnset);

  // From a heading of 3.0 a clockwise quarter passes pi and comes back in range.
  compass.m_camera_view.x = 3.0;
  Frame();
  // The tall area stretches the rose; the axes stay axes.
  const Vector2<int> a = RosePixel(0.75, 0), b = RosePixel(0.75, -kPi / 2);
  compass.HandleEvent("mousedown", a.x, a.y, 0);
  compass.HandleEvent("mousemove", b.x, b.y, 0);

  EXPECT_NEAR(compass.m_new_heading, 3.0 + kPi / 2 - 2 * kPi, 0.02);
  EXPECT_GE(compass.m_new_heading, -kPi);
  EXPECT_LE(compass.m_new_heading, kPi);
}

TEST_F(CompassEvents, FrameTimeIsTheMeanOfTheFiveFramesBefore) {
  Ready();
  Frame(50);
  EXPECT_FLOAT_EQ(compass.m_last_dt, 0.001f);  // the first frame: the ring of ones
  Frame(10);                                   // counted as 33 ms
  EXPECT_FLOAT_EQ(compass.m_last_dt, float((33 + 4) / 5.0 / 1000));
  Frame(50);
  EXPECT_FLOAT_EQ(compass.m_last_dt, float((33 + 33 + 3) / 5.0 / 1000));
  Frame(80);
  EXPECT_FLOAT_EQ(compass.m_last_dt, float((33 + 33 + 50 + 2) / 5.0 / 1000));
  for (int i = 0; i < 5; ++i) Frame(40);
  EXPECT_FLOAT_EQ(compass.m_last_dt, float((40 * 4 + 80) / 5.0 / 1000));
}

TEST_F(CompassEvents, IdleSlidersFadeOutInAboutSevenTenthsOfASecond) {
  Ready();
  for (int i = 0; i < 10; ++i) Frame();
  compass.m_slider_alpha = 1.0f;
  double frame_time = 0;
  int frames = 0;
  while (compass.m_slider_alpha > 0 && frames < 1000) {
    Frame();
    frame_time += compass.m_last_dt;
    ++frames;
  }
  EXPECT_NEAR(frame_time, 1 / 1.41, 0.034);
  // Pointer inside: the bright rose, and from the next frame the sliders come back.
  Frame(33, true, Vector2<int>(170, 300));
  Frame(33, true, Vector2<int>(170, 300));
  EXPECT_GT(compass.m_slider_alpha, 0.0f);
}

TEST_F(CompassEvents, NoCurrentCameraNoCameraWork) {
  scene.UseCamera(-1);
  compass.HandleEvent("setenabled", 0, 0, 1);
  compass.HandleEvent("size", 320, 480, 0);
  for (const char* name : {"mousedown", "mousemove", "mousewheel", "mouseup", "mouseclick", "onkeypress"}) {
    compass.HandleEvent(name, 100, 100, 0);
    compass.HandleEvent(name, 170, 450, 2);
    compass.HandleEvent(name, 170, 470, 39);
    Frame();
    compass.Render();
  }
  compass.m_momentum = Vector3<double>(0, 1, 0);
  compass.m_momentum_active = true;
  compass.m_heading_target = 1.0;
  compass.ProcessMouseWheel(kUnset, kUnset, 3);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(scene.m_cameras.size(), 1u);
  EXPECT_EQ(scene.m_current_camera, -1);
}

// "size" events too small for the parts lay out nothing; later events and
// frames change nothing and draw nothing.
TEST_F(CompassEvents, TooSmallLayoutsLayOutNothing) {
  struct Case {
    int w, h;
  } cases[] = {{0, 0}, {40, 40}, {-5, 100}, {100, -5}, {INT_MIN, INT_MAX}};
  for (const Case& c : cases) {
    CompassController fresh;
    fresh.m_rect = AABR<int>(0, 0, 320, 480);
    fresh.Init(nullptr);
    fresh.m_fly_from.x = kUnset;
    fresh.HandleEvent("setenabled", 0, 0, 1);
    fresh.HandleEvent("size", c.w, c.h, 0);
    EXPECT_FALSE(fresh.m_layout_usable) << c.w << " x " << c.h;
    Place(0.1, 0.2, 5000);
    device.draws.clear();
    for (int x = -10; x < 330; x += 37)
      for (int y = -10; y < 490; y += 41) {
        for (const char* name : {"mousedown", "mousemove", "mouseclick"}) fresh.HandleEvent(name, x, y, 0);
        core::Clock::Advance(33000);
        fresh.Update(true, Vector2<int>(x, y));
        fresh.Render();
        fresh.HandleEvent("mouseup", x, y, 0);
      }
    EXPECT_TRUE(device.draws.empty()) << c.w << " x " << c.h;
    EXPECT_EQ(fresh.m_heading_target, kUnset);
    EXPECT_EQ(fresh.m_ring_grab_heading, kUnset);
    EXPECT_EQ(fresh.m_panner_grab.x, kUnset);
    EXPECT_EQ(fresh.m_zoom_slider.GetPosition(), 0.5f);
  }
}

// At rest the dim rose alone; pressed and held, the bright rose, the panner
// and both sliders. A missing image leaves its quad out with one warning.
TEST_F(CompassEvents, RenderDrawsWhatIsThereAndLeavesOutMissingImages) {
  Ready();
  Frame();
  compass.m_slider_alpha = 0.0f;
  device.draws.clear();
  compass.Render();
  ASSERT_EQ(device.draws.size(), 1u + 4 + 4);
  EXPECT_EQ(device.draws[0].texture, "media/images/UI/compass_4");
  EXPECT_EQ(device.draws[0].viewport, AABR<int>(25, 0, 319, 455));
  EXPECT_EQ(device.draws[0].colour.w, 1.0f);
  for (size_t i = 1; i < device.draws.size(); ++i) EXPECT_EQ(device.draws[i].colour.w, 0.0f);  // faded out

  compass.m_slider_alpha = 1.0f;
  device.draws.clear();
  compass.Render();
  ASSERT_EQ(device.draws.size(), 2u + 4 + 4);
  EXPECT_EQ(device.draws[0].texture, "media/images/UI/compass_5");
  EXPECT_EQ(device.draws[1].texture, "media/images/UI/panner_0");

  filetest::CaptureLog();
  CompassController missing;
  resources.missing = {"media/images/UI/compass_4", "media/images/UI/compass_5", "media/images/UI/slider_zoom_3_0"};
  missing.Init(nullptr);
  missing.m_rect = AABR<int>(0, 0, 320, 480);
  missing.HandleEvent("setenabled", 0, 0, 1);
  missing.HandleEvent("size", 320, 480, 0);
  for (float alpha : {0.0f, 0.5f, 1.0f}) {
    missing.m_slider_alpha = alpha;
    device.draws.clear();
    missing.Render();
    for (const Draw& d : device.draws) EXPECT_NE(d.texture, "") << alpha;
  }
  for (const char* name : {"compass_4", "compass_5", "slider_zoom_3_0"}) {
    int warnings = 0;
    for (const filetest::LogLine& l : filetest::Logged())
      if (l.msg.find(std::string("media/images/UI/") + name + " ") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1) << name;
  }
}

// The overlay's images come through the tile server after the first frames:
// while they are on their way nothing is drawn of them and nothing is said;
// once their loads have failed, each one warns once.
TEST_F(CompassEvents, ImagesStillLoadingAreNotReportedMissing) {
  filetest::CaptureLog();
  auto warnings = [] {
    std::map<std::string, int> n;
    for (const filetest::LogLine& l : filetest::Logged())
      if (l.msg.find("overlay image ") == 0) ++n[l.msg.substr(14, l.msg.find(' ', 14) - 14)];
    return n;
  };
  const std::string ui = "media/images/UI/";
  for (const char* name : {"compass_0", "compass_1", "compass_2", "compass_3", "compass_4", "compass_5", "panner_0",
                           "panner_1", "slider_zoom_0_0", "slider_zoom_1_0", "slider_zoom_2_0", "slider_zoom_3_0",
                           "slider_pitch_0_0", "slider_pitch_1_0", "slider_pitch_2_0", "slider_pitch_3_0"})
    resources.arriving.insert(ui + name);
  CompassController arriving;
  arriving.Init(nullptr);
  arriving.m_rect = AABR<int>(0, 0, 320, 480);
  arriving.HandleEvent("setenabled", 0, 0, 1);
  arriving.HandleEvent("size", 320, 480, 0);
  auto frames = [&] {
    device.draws.clear();
    for (float alpha : {0.0f, 0.5f, 1.0f, 1.0f}) {
      arriving.m_slider_alpha = alpha;
      arriving.Render();
    }
  };
  frames();
  EXPECT_TRUE(device.draws.empty());
  EXPECT_TRUE(warnings().empty()) << "warned while the images were loading";

  resources.loads_pending = false;
  frames();
  EXPECT_TRUE(device.draws.empty());
  const std::map<std::string, int> once = warnings();
  for (const char* name : {"compass_4", "compass_5", "panner_0"}) EXPECT_EQ(once.count(ui + name), 1u) << name;
  for (const auto& [name, n] : once) EXPECT_EQ(n, 1) << name;
  frames();
  EXPECT_EQ(warnings(), once) << "warned again";
}

TEST_F(CompassEvents, AnimatesWhileSomethingMovesAndSettles) {
  EXPECT_TRUE(compass.Animating());  // the fly-in
  compass.m_fly_from.x = kUnset;
  compass.HandleEvent("size", 320, 480, 0);
  EXPECT_TRUE(compass.Animating());  // an event since the last frame
  Frame();
  compass.m_slider_alpha = 0;
  EXPECT_FALSE(compass.Animating());
  compass.m_heading_target = 0.5;
  EXPECT_TRUE(compass.Animating());
  for (int i = 0; i < 100 && compass.Animating(); ++i) Frame();
  EXPECT_FALSE(compass.Animating());
  // A flick: frames go on while the momentum runs (it never dies out by itself).
  Place(0.1, 0.2, 5000);
  compass.m_momentum = Vector3<double>(0, 0.1, 0);
  compass.m_momentum_active = true;
  for (int i = 0; i < 100; ++i) {
    Frame();
    EXPECT_TRUE(compass.Animating());
  }
  compass.m_momentum_active = false;
  // A slider held off its rest.
  compass.HandleEvent("size", 320, 480, 0);
  Frame();
  compass.m_slider_alpha = 1;
  compass.HandleEvent("setenabled", 0, 0, 1);
  compass.HandleEvent("mousedown", 30, 467, 0);  // the zoom bar's start button
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_TRUE(compass.Animating());
  compass.HandleEvent("mouseup", 30, 467, 0);
  // Not installed in a widget: never asks for frames.
  CompassController idle;
  EXPECT_FALSE(idle.Animating());
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// Mouse up arms the momentum exactly by the flick table, and only after a
// steady pointer; it clears the mode and keeps the camera's heading as the
// one to hold unless the drag was "move".
TEST_F(CompassFixture, MouseUpArmsTheMomentumByTheFlickTable) {
  struct Case {
    double speed, acceleration;
    bool armed;
  } cases[] = {
      {301, -24, true},  {299, -24, false}, {301, -26, false},  // speed > 300 and acceleration > -25
      {501, -1000, true}, {499, -1000, false},                  // speed > 500
      {21, 1, true},     {19, 1, false},    {21, 0, false},     // acceleration > 0 and speed > 20
  };
  Place(0.1, 0.2, 5000, 0.7);
  for (const Case& c : cases)
    for (double steady : {0.1001, 0.0999}) {
      compass.m_momentum_active = false;
      compass.m_mode = "move";
      compass.m_pointer_speed = c.speed;
      compass.m_pointer_acceleration = c.acceleration;
      compass.m_steady_time = steady;
      compass.HandleEvent("mouseup", -100, -100, 0);
      EXPECT_EQ(compass.m_momentum_active, c.armed && steady > 0.1)
          << c.speed << ", " << c.acceleration << ", steady " << steady;
      EXPECT_TRUE(compass.m_mode.empty());
      EXPECT_EQ(compass.m_desired_heading, 0.0);  // "move" keeps it
    }
  // Another button never arms it; another mode takes the camera's heading.
  compass.m_momentum_active = false;
  compass.m_mode = "turn";
  compass.m_pointer_speed = 1000;
  compass.m_steady_time = 1;
  compass.HandleEvent("mouseup", -100, -100, 2);
  EXPECT_FALSE(compass.m_momentum_active);
  EXPECT_EQ(compass.m_desired_heading, 0.7);
}

}  // namespace
}  // namespace uitest
