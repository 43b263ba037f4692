// The spring-back slider on its own: geometry, knob positions, hit regions,
// highlight, and bars too short for their parts.
#include "quillmoor/client/ui/slider.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "quillmoor/client/ui/test/ui.fixture.h"

namespace {

class SliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    global::gl = &device;
    global::rscmgr = &resources;
  }
  void TearDown() override {
    global::gl = nullptr;
    global::rscmgr = nullptr;
  }
  // The overlay's zoom bar of a 320 x 480 widget.
  void SetupZoom(Slider& s) {
    s.Setup(Vector2<int>(25, 467), Vector2<int>(320, 467), 25, 25, 25);
    s.Update(AABR<int>(0, 0, 320, 480), Vector2<int>(0, 0));
  }
  // The knob centre in widget pixels along a horizontal bar.
  static double KnobX(const Slider& s) { return s.m_p0.x + double(s.m_position) * s.m_length; }

  float alpha = 1.0f;
  uitest::RecordingDevice device;
  uitest::TextureResources resources;
};

TEST_F(SliderTest, GeometryOfTheZoomAndPitchBars) {
  Slider zoom(&alpha);
  SetupZoom(zoom);
  EXPECT_EQ(zoom.m_length, 295.0f);
  EXPECT_EQ(zoom.m_button_fraction, 25.0f / 295.0f);
  EXPECT_EQ(zoom.m_knob_fraction, 25.0f / 295.0f);
  EXPECT_EQ(zoom.m_bounds, AABR<int>(25, 455, 320, 479));
  EXPECT_EQ(zoom.m_angle, 0.0f);
  EXPECT_TRUE(zoom.Usable());

  Slider pitch(&alpha);
  pitch.Setup(Vector2<int>(12, 0), Vector2<int>(12, 455), 25, 25, 25);
  pitch.Update(AABR<int>(0, 0, 320, 480), Vector2<int>(0, 0));
  EXPECT_NEAR(pitch.m_angle, M_PI / 2, 1e-6);
  EXPECT_EQ(pitch.m_bounds, AABR<int>(0, 0, 24, 455));
  // A bar drawn toward -x or -y turns the other way.
  Slider back(&alpha);
  back.Setup(Vector2<int>(12, 455), Vector2<int>(12, 0), 25, 25, 25);
  back.Update(AABR<int>(0, 0, 320, 480), Vector2<int>(0, 0));
  EXPECT_NEAR(back.m_angle, -M_PI / 2, 1e-6);
}

TEST_F(SliderTest, ButtonsHoldTheKnobAndReleaseSpringsBack) {
  Slider s(&alpha);
  EXPECT_EQ(s.GetPosition(), 0.5f);  // before any Setup: at rest
  SetupZoom(s);
  EXPECT_EQ(s.GetPosition(), 0.5f);

  struct Case {
    int x;  // press on the bar's middle row
    float logical;
  } cases[] = {{30, 0.15f}, {315, 0.85f}};
  for (const Case& c : cases) {
    s.OnMouseDown(c.x, 467, 0);
    s.Update(AABR<int>(0, 0, 320, 480), Vector2<int>(c.x, 467));
    EXPECT_NEAR(s.GetPosition(), c.logical, 1e-6) << c.x;
    s.OnMouseUp(c.x, 467, 0);
    s.Update(AABR<int>(0, 0, 320, 480), Vector2<int>(c.x, 467));
    EXPECT_EQ(s.GetPosition(), 0.5f) << c.x;
  }
}

TEST_F(SliderTest, DraggedKnobKeepsItsGrabOffsetAndStopsAtTheEnds) {
  Slider s(&alpha);
  s.Setup(Vector2<int>(0, 20), Vector2<int>(300, 20), 25, 25, 25);  // centre at x = 150
  const AABR<int> rect(0, 0, 320, 480);
  s.Update(rect, Vector2<int>(0, 0));
  s.OnMouseDown(153, 20, 0);
  EXPECT_EQ(s.m_pressed, Slider::kKnob);
  EXPECT_NEAR(s.m_grab_offset * 300.0f, 3.0f, 1e-3);
  s.Update(rect, Vector2<int>(163, 20));
  EXPECT_NEAR(KnobX(s), 160.0, 1e-3);

  struct Case {
    int x;
    float logical;
  } ends[] = {{-50, 0.0f}, {10, 0.0f}, {290, 1.0f}, {400, 1.0f}};
  for (const Case& c : ends) {
    s.Update(rect, Vector2<int>(c.x, 20));
    EXPECT_NEAR(s.GetPosition(), c.logical, 1e-6) << c.x;
  }
  s.OnMouseUp(400, 20, 0);
  s.Update(rect, Vector2<int>(400, 20));
  EXPECT_EQ(s.GetPosition(), 0.5f);
}

TEST_F(SliderTest, HitRegionsOfTheBar) {
  Slider s(&alpha);
  SetupZoom(s);  // start button 25..50, knob 160..185, end button 295..320
  struct Case {
    int x, y, part;
  } cases[] = {
      {26, 467, Slider::kStartButton}, {49, 460, Slider::kStartButton}, {319, 467, Slider::kEndButton},
      {296, 478, Slider::kEndButton},  {172, 467, Slider::kKnob},       {162, 456, Slider::kKnob},
      {100, 467, Slider::kNone},  // between the start button and the knob
      {250, 467, Slider::kNone},  // between the knob and the end button
      {172, 440, Slider::kNone},  // above the bar
      {10, 467, Slider::kNone},   // beyond its start
      {172, 490, Slider::kNone},  // below it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.pointerPosToButtonIndex(Vector2<int>(c.x, c.y), nullptr), c.part) << c.x << ", " << c.y;
    s.OnMouseDown(c.x, c.y, 0);
    EXPECT_EQ(s.m_pressed, c.part) << c.x << ", " << c.y;
    s.OnMouseUp(c.x, c.y, 0);
  }

  // The vertical bar maps its own axis: the start button at the bottom.
  Slider pitch(&alpha);
  pitch.Setup(Vector2<int>(12, 0), Vector2<int>(12, 455), 25, 25, 25);
  EXPECT_EQ(pitch.pointerPosToButtonIndex(Vector2<int>(12, 5), nullptr), Slider::kStartButton);
  EXPECT_EQ(pitch.pointerPosToButtonIndex(Vector2<int>(12, 450), nullptr), Slider::kEndButton);
  EXPECT_EQ(pitch.pointerPosToButtonIndex(Vector2<int>(12, 227), nullptr), Slider::kKnob);
  EXPECT_EQ(pitch.pointerPosToButtonIndex(Vector2<int>(12, 100), nullptr), Slider::kNone);
}

TEST_F(SliderTest, HoverHighlightsAndAPressedPartStaysHighlightedWhileDrawn) {
  Slider s(&alpha);
  s.Init("media/images/UI/slider_zoom");
  SetupZoom(s);
  s.OnMouseMove(30, 467);
  EXPECT_EQ(s.CurrentTexture(Slider::kStartButton), 1);
  s.OnMouseMove(172, 467);
  EXPECT_EQ(s.CurrentTexture(Slider::kStartButton), 0);
  EXPECT_EQ(s.CurrentTexture(Slider::kKnob), 1);
  s.OnMouseMove(100, 467);
  for (int part = 0; part < 4; ++part) EXPECT_EQ(s.CurrentTexture(part), 0) << part;

  s.OnMouseDown(315, 467, 0);
  s.OnMouseMove(100, 467);  // moving off it while held: still the pressed part
  s.Update(AABR<int>(0, 0, 320, 480), Vector2<int>(100, 467));
  s.Render();
  ASSERT_EQ(device.draws.size(), 4u);
  EXPECT_EQ(device.draws[0].texture, "media/images/UI/slider_zoom_3_0");  // bar
  EXPECT_EQ(device.draws[1].texture, "media/images/UI/slider_zoom_0_0");
  EXPECT_EQ(device.draws[2].texture, "media/images/UI/slider_zoom_1_1");  // pressed end button
  EXPECT_EQ(device.draws[3].texture, "media/images/UI/slider_zoom_2_0");  // knob
  EXPECT_EQ(device.draws[0].viewport, AABR<int>(25, 455, 320, 479));
  EXPECT_EQ(device.draws[3].colour.w, 1.0f);
  alpha = 0.25f;
  device.draws.clear();
  s.Render();
  ASSERT_EQ(device.draws.size(), 4u);
  EXPECT_EQ(device.draws[0].colour.w, 0.25f);
  EXPECT_FALSE(device.blend.enabled);
  EXPECT_TRUE(device.fragment.depth);
}

// Bars with no room for their parts are left out: no hit, nothing drawn,
// the knob at rest and every number finite.
TEST_F(SliderTest, BarTooShortForItsPartsIsLeftOut) {
  struct Case {
    Vector2<int> p0, p1;
    int thickness, button, knob;
  } cases[] = {
      {{50, 50}, {50, 50}, 25, 25, 25},   // length 0
      {{0, 50}, {75, 50}, 25, 25, 25},    // exactly buttons plus knob
      {{0, 50}, {40, 50}, 25, 25, 25},    // shorter than them
      {{0, 50}, {300, 50}, 1, 25, 25},    // no thickness left after truncation
      {{0, 50}, {300, 50}, 25, 25, 0},    // no knob
      {{0, 50}, {-70, 50}, 25, 25, 25},   // inverted and too short
  };
  for (const Case& c : cases) {
    Slider s(&alpha);
    s.Init("media/images/UI/slider_zoom");
    s.Setup(c.p0, c.p1, c.thickness, c.button, c.knob);
    EXPECT_FALSE(s.Usable()) << c.p1.x;
    for (int x = -100; x <= 400; x += 5) {
      EXPECT_EQ(s.pointerPosToButtonIndex(Vector2<int>(x, 50), nullptr), Slider::kNone);
      s.OnMouseDown(x, 50, 0);
      s.OnMouseMove(x, 50);
      s.Update(AABR<int>(0, 0, 320, 480), Vector2<int>(x, 50));
      EXPECT_EQ(s.GetPosition(), 0.5f);
      s.OnMouseUp(x, 50, 0);
    }
    s.Render();
    EXPECT_TRUE(device.draws.empty()) << c.p1.x;
  }
  // A usable Setup afterwards brings the bar back.
  Slider s(&alpha);
  s.Setup(Vector2<int>(0, 50), Vector2<int>(40, 50), 25, 25, 25);
  SetupZoom(s);
  EXPECT_TRUE(s.Usable());
}

TEST_F(SliderTest, MissingImageLeavesItsPartOutWithOneWarning) {
  filetest::CaptureLog();
  resources.missing = {"media/images/UI/slider_pitch_2_0"};
  Slider s(&alpha);
  s.Init("media/images/UI/slider_pitch");
  s.Setup(Vector2<int>(12, 0), Vector2<int>(12, 455), 25, 25, 25);
  s.Update(AABR<int>(0, 0, 320, 480), Vector2<int>(0, 0));
  s.Render();
  s.Render();
  ASSERT_EQ(device.draws.size(), 6u);  // bar and buttons, twice; no knob
  for (const uitest::Draw& d : device.draws) EXPECT_NE(d.texture, "");
  int warnings = 0;
  for (const filetest::LogLine& l : filetest::Logged())
    if (l.msg.find("slider_pitch_2_0") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
}

}  // namespace
