// The navigation overlay over the whole earth from 20,000 km (the view of
// globe_whole_earth_20000km), as a 120 x 120 widget in the top-right corner
// of the root, from the sample world's images and started as the program
// starts the globe; compared with the expected images beside this test. The
// camera is placed after the overlay's first frame, which ends the fly-in.
//
// Tolerances: those of the globe's render test (4 of 255 per pixel, 0.2 %
// of the pixels beyond it), measured there for the globe under the corner;
// the overlay's quads are drawn with linear filtering and blending from
// fixed images, which add no pixel that differs between runs here.
//
// Probe pixels name the failure before the image comparison: the red north
// mark where the rose's orientation puts it, and the sliders' strips.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/core/api/qmapi.h"
#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/render.compare.h"
#include "framework/pinwheel/byname.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/test/globe.frames.h"
#include "quillmoor/client/ui/compass.controller.h"

namespace {

const rendertest::Tolerance kTolerance = {4, 0.002};
const qmGlobeView kWholeEarth = {{10.0, 30.0, 20000000.0, 0.0, -90.0}, {10.0, 20.0}};
// The corner widget in the root's pixels (y up) and the rose's centre.
const int kLeft = 200, kBottom = 340;
const int kRoseX = kLeft + 72, kRoseY = kBottom + 48;

// A pixel in the root's coordinates (y up) of a frame listed top row first.
struct Rgb {
  int r, g, b;
};
Rgb At(const rendertest::Frame& f, int x, int y) {
  const unsigned char* p = &f.rgba[(size_t(f.height - 1 - y) * f.width + x) * 4];
  return {p[0], p[1], p[2]};
}
// Where the red of the north mark is, as the mean of the reddest pixels
// round the rose.
Vector2<double> NorthMark(const rendertest::Frame& f) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = kBottom; y < kBottom + 96; ++y)
    for (int x = kLeft + 25; x < kLeft + 120; ++x) {
      const Rgb c = At(f, x, y);
      if (c.r > 120 && c.r > 2 * c.g && c.r > 2 * c.b) sx += x, sy += y, ++n;
    }
  return n ? Vector2<double>(sx / n - kRoseX, sy / n - kRoseY) : Vector2<double>(0, 0);
}

class CompassRender : public ::testing::Test {
 protected:
  void SetUp() override { Start(QM_WORLD_BUNDLE); }
  void Start(const std::string& world) {
    ASSERT_EQ(qmInit(), 1);
    const char* const settings[] = {"app_layers=none", "atmo_scattering=true", "fade_time=0", nullptr};
    ASSERT_EQ(qmGlobeStart(qmCreateContext(), world.c_str(), settings, &kWholeEarth), 1);
    const unsigned widget_class = qmClassId("qmWidget");
    qmObject root = qmMakeObject(widget_class);
    ASSERT_TRUE(qmCall(root, "bindToRoot", ""));
    ASSERT_TRUE(qmCall(root, "createChild", "*f", "compass", 1.0));
    qmObject child = qmObjectResult(widget_class);
    ASSERT_TRUE(qmCall(child, "setRectangle", "uuuuu", 0u, 0u, 120u, 120u, 2u));  // top right
    ASSERT_TRUE(qmCall(child, "setControllerModule", "*", "compass"));
    compass = global::compass_controller;
    ASSERT_NE(compass, nullptr);
    compass->HandleEvent("setenabled", 0, 0, 1);
    compass->HandleEvent("size", 120, 120, 0);
    qmGlobeSettle(1, 10.0);  // the overlay's first frame: the fly-in starts
    ASSERT_EQ(qmGlobeSetView(&kWholeEarth), 1);
    started = true;
  }
  bool started = false;
  void TearDown() override {
    if (started) qmGlobeStop();
  }
  rendertest::Frame Settled() { return globetest::SettledFrame(); }
  CompassController* compass = nullptr;
};

TEST_F(CompassRender, AtRestTheDimRoseAlone) {
  const rendertest::Frame frame = Settled();
  ASSERT_EQ(frame.width, 320);
  EXPECT_EQ(compass->m_fly_from.x, CompassController::kUnset) << "the fly-in did not end";
  const Vector2<double> north = NorthMark(frame);
  EXPECT_GT(north.y, 15) << "the north mark is not at the top of the rose";
  EXPECT_LT(std::abs(north.x), 5) << "the north mark is not at the top of the rose";
  EXPECT_TRUE(rendertest::MatchesExpected(frame, "compass_at_rest", kTolerance));
  // Settled, the overlay asks for nothing: no frame, no tile request. (Two
  // seconds of the shell's tick, 50 chances, rather than ten: CI time.)
  qmGlobeIdleStats idle;
  qmGlobeIdle(2.0, &idle);
  EXPECT_EQ(idle.rendered, 0u);
  EXPECT_EQ(idle.requests, 0u);
}

TEST_F(CompassRender, RingHeldShowsEverything) {
  compass->HandleEvent("mousedown", kRoseX, kRoseY + 34, 0);
  const rendertest::Frame frame = Settled();
  EXPECT_EQ(compass->m_slider_alpha, 1.0f);
  // The zoom bar along the top strip, the pitch bar along the left one.
  const Rgb zoom = At(frame, kLeft + 72, kBottom + 107), pitch = At(frame, kLeft + 12, kBottom + 48);
  EXPECT_GT(zoom.r + zoom.g + zoom.b, 150) << "no zoom bar at the widget's top strip";
  EXPECT_GT(pitch.r + pitch.g + pitch.b, 150) << "no pitch bar at the widget's left strip";
  EXPECT_TRUE(rendertest::MatchesExpected(frame, "compass_ring_held", kTolerance));
  compass->HandleEvent("mouseup", kRoseX, kRoseY + 34, 0);
}

TEST_F(CompassRender, WestQuarterClickTurnsTheGlobeAndTheRose) {
  compass->HandleEvent("mouseclick", kRoseX - 34, kRoseY, 0);
  EXPECT_EQ(compass->m_heading_target, 3.141592653589793 / 2);
  const rendertest::Frame frame = Settled();
  Vector3<double> ori;
  ASSERT_TRUE(compass->GetWorldOrientation(ori, true));
  EXPECT_NEAR(ori.x, 90.0, 1e-9);
  const Vector2<double> north = NorthMark(frame);
  EXPECT_GT(north.x, 15) << "the north mark is not at the right of the rose";
  EXPECT_LT(std::abs(north.y), 5) << "the north mark is not at the right of the rose";
  EXPECT_TRUE(rendertest::MatchesExpected(frame, "compass_heading_west", kTolerance));
}

// A copy of the world without the overlay's images: no quad is drawn for a
// missing image (not GL's black default texture), each is named once, and
// the frame is the globe's own.
class CompassWithoutImages : public CompassRender {
 protected:
  void SetUp() override {
    filetest::CaptureLog();
    std::filesystem::copy(QM_WORLD_BUNDLE, world.path(), std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(world / "media/images/UI");
    Start(world.path());
  }
  filetest::TempDir world;
};

TEST_F(CompassWithoutImages, LeavesTheQuadsOutAndTheGlobeAsItIs) {
  compass->HandleEvent("mousedown", kRoseX, kRoseY + 34, 0);  // everything would show
  const rendertest::Frame frame = Settled();
  EXPECT_TRUE(rendertest::MatchesExpected(frame, "globe_whole_earth_20000km", kTolerance));
  for (const char* name : {"compass_4", "compass_5", "panner_0", "slider_zoom_3_0", "slider_pitch_2_0"}) {
    int warnings = 0;
    for (const filetest::LogLine& l : filetest::Logged())
      if (l.src == "quillmoor" && l.msg.find(std::string("media/images/UI/") + name + " ") != std::string::npos)
        ++warnings;
    EXPECT_EQ(warnings, 1) << name;
  }
  compass->HandleEvent("mouseup", kRoseX, kRoseY + 34, 0);
}

}  // namespace
