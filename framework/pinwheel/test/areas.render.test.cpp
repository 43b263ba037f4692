// The world's "countries" area layer draped over the sample world, started
// as the program starts it (`globe --areas countries`), rendered at the
// phone's 320 x 460 once loads have settled, and compared with expected
// images beside this test (QM_UPDATE_EXPECTED=1 rewrites them for a person
// to look at). No feature filter yet: the countries are opaque white.
//
// Tolerances, as for the bare globe's images (globe.render.test.cpp):
// repeated runs here give the same pixels; 4 of 255 per pixel for another
// Mesa's rounding of the imagery's filtering, and 0.2 % of the pixels for
// the silhouette's edge. The drape's own edges are cells of a 128 x 128
// grid per tile, painted on the CPU: they do not move with the rasteriser.
#include <gtest/gtest.h>

#include "framework/core/api/qmapi.h"
#include "framework/framework/test/render.compare.h"
#include "framework/pinwheel/globe.h"
#include "quillmoor/client/globe.view.capi.h"
#include "quillmoor/layer/area/layer.texture.h"
#include "quillmoor/layer/layer.capi.h"
#include "quillmoor/layer/layer.mgr.h"

namespace {

const rendertest::Tolerance kTolerance = {4, 0.002};

const qmGlobeView kWholeEarth = {{10.0, 30.0, 20000000.0, 0.0, -90.0}, {10.0, 20.0}};
const qmGlobeView kEurope = {{10.0, 48.0, 2000000.0, 0.0, -90.0}, {10.0, 40.0}};

// The program's start with the countries draped.
void Start(const qmGlobeView& view) {
  ASSERT_EQ(qmInit(), 1);
  const char* const settings[] = {"fade_time=0", nullptr};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &view), 1);
  ASSERT_EQ(qmDrapeAreaLayer("countries"), 1);
}

rendertest::Frame Settle() {
  rendertest::Frame frame;
  EXPECT_GT(qmGlobeSettle(20000, 120.0), 0) << "the globe did not settle";
  const unsigned char* rgba = nullptr;
  if (!qmGlobeFrame(&rgba, &frame.width, &frame.height)) {
    ADD_FAILURE() << "no frame was captured";
    return frame;
  }
  return rendertest::FrameFromBottomUp(rgba, frame.width, frame.height);
}

void RenderAndCompare(const qmGlobeView& view, const char* name) {
  Start(view);
  const rendertest::Frame frame = Settle();
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 460);
  EXPECT_TRUE(rendertest::MatchesExpected(frame, name, kTolerance));
  qmGlobeStop();
}

TEST(AreasRender, CountriesOverTheWholeEarthFrom20000km) { RenderAndCompare(kWholeEarth, "areas_whole_earth_20000km"); }
TEST(AreasRender, CountriesOverEuropeFrom2000km) { RenderAndCompare(kEurope, "areas_europe_2000km"); }

unsigned Paints() {
  unsigned n = 0;
  for (const VectorLayer::LayerTexture* t : VectorLayer::LayerMgr::Get().texture_pool()) n += t->paints();
  return n;
}

// Once settled, the drape is neither repainted nor uploaded by further
// frames over the same tiles, and an idle globe draws and asks nothing.
TEST(AreasRender, SettledDrapeIsNotPaintedAgainAndTheGlobeStaysIdle) {
  Start(kEurope);
  Settle();
  const unsigned painted = Paints();
  EXPECT_GT(painted, 0u);
  // Two more frames: the camera moved by a hair, the same tiles drawn.
  qmGlobeView nudged = kEurope;
  for (int i = 1; i <= 2; ++i) {
    nudged.camera[0] = kEurope.camera[0] + i * 1e-7;
    ASSERT_EQ(qmGlobeSetView(&nudged), 1);
    EXPECT_GT(qmGlobeSettle(20000, 120.0), 0);
  }
  EXPECT_EQ(Paints(), painted);
  qmGlobeIdleStats idle;
  qmGlobeIdle(1.0, &idle);
  EXPECT_EQ(idle.rendered, 0u);
  EXPECT_EQ(idle.requests, 0u);
  qmGlobeStop();
}

}  // namespace
