// The globe as the engine starts it on the sample world (the program's
// `app --headless`), rendered at the phone's 320 x 460 once the start-up
// flight is over and nothing wants a frame, compared with expected images
// beside this test (QM_UPDATE_EXPECTED=1 rewrites them for a person to look
// at): the start, and the same view with the borders switched off.
// Both show the city names and article points; the first also the borders.
//
// A settled frame must be final: a frame forced 100 ticks later is the same
// to the last bit, so whatever still changes the picture also asks for a
// frame.
//
// Tolerances, as for the bare globe's images (globe.render.test.cpp):
// repeated runs here give the same pixels; 4 of 255 per pixel for another
// Mesa's rounding of the imagery's filtering, and 0.2 % of the pixels for
// the silhouette's edge.
#include <gtest/gtest.h>


#include <memory>
#include <string>

#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/render.compare.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/test/globe.frames.h"
#include "framework/pinwheel/shell/app.driver.h"
#include "framework/pinwheel/shell/test/sample.world.env.h"

namespace {

const rendertest::Tolerance kTolerance = {4, 0.002};
const int kMaxTicks = 3000;

// Ticks until nothing wants a frame; the frame shown then.
rendertest::Frame Settle(QuillmoorEngine& engine) {
  int ticks = 0;
  while (!shell::Settled(engine) && ticks < kMaxTicks) shell::Tick(engine), ++ticks;
  EXPECT_LT(ticks, kMaxTicks) << "the globe did not settle";
  return globetest::CapturedFrame();
}

// 100 idle ticks, then one frame asked for although nobody wants one.
rendertest::Frame ForcedLater(QuillmoorEngine& engine) {
  for (int i = 0; i < 100; ++i) shell::Tick(engine);
  engine.Framework()->Send("update");
  engine.RunOnce();
  return globetest::CapturedFrame();
}

void ExpectFinal(const rendertest::Frame& settled, const rendertest::Frame& later, const char* what) {
  const rendertest::Delta d = rendertest::Compare(later, settled, {0, 0.0});
  EXPECT_TRUE(d.matches) << what << ": a frame forced 100 ticks later differs: " << d.Report();
}

// One start for both pictures: the engine's start takes most of the time.
TEST(ShellRender, EngineStartedGlobeSettlesOverNorthAmericaWithAndWithoutBorders) {
  filetest::TempDir home;
  shelltest::UseSampleWorld(home.path().c_str());
  auto engine = std::make_unique<QuillmoorEngine>();
  ASSERT_EQ(engine->StartError(), "");
  std::string error;
  ASSERT_TRUE(shell::StartHeadless(*engine, error)) << error;

  const rendertest::Frame start = Settle(*engine);
  ASSERT_EQ(start.width, 320);
  ASSERT_EQ(start.height, 460);
  EXPECT_TRUE(rendertest::MatchesExpected(start, "app_start_15000km", kTolerance));
  ExpectFinal(start, ForcedLater(*engine), "start");

  engine->EnableLayer(1, 0, false);
  const rendertest::Frame no_borders = Settle(*engine);
  EXPECT_TRUE(rendertest::MatchesExpected(no_borders, "app_start_no_borders", kTolerance));
  ExpectFinal(no_borders, ForcedLater(*engine), "no borders");
}

}  // namespace
