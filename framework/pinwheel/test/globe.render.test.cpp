// The whole globe from the sample world (its real imagery and relief),
// started as the program starts it, rendered at the phone's 320 x 460 once
// the loads have settled, at three camera positions, and compared with the
// expected images beside this test (framework/framework/test/render.compare.h;
// QM_UPDATE_EXPECTED=1 rewrites them for a person to look at).
//
// Tolerances. Measured on this machine (llvmpipe, Mesa 22.3): no pixel
// differs between repeated runs, between the default 0.3 s cross-fade and
// none, between a view drawn directly and one reached from another view
// (other tiles loaded and pooled on the way), nor with llvmpipe at 128-bit
// vectors on one thread and libjpeg-turbo without SIMD. With a margin for
// what could not be tried here (another Mesa release rounding texture
// filtering, blending or fog differently):
// - per pixel 4 of 255: a rounding step or two in each of the imagery's
//   bilinear filter, the cross-fade combiner, the fog and the additive halo;
// - a share of 0.2 % (294 pixels) beyond it: the silhouette's and the
//   horizon's edge pixels, where a rasteriser's coverage rule decides
//   between sky and ground.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/api/qmapi.h"
#include "framework/framework/test/render.compare.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/globe.scene.h"
#include "framework/pinwheel/test/globe.frames.h"
#include "quillmoor/client/globe.view.capi.h"

namespace {

const rendertest::Tolerance kTolerance = {4, 0.002};

struct View {
  const char* name;
  qmGlobeView view;
};

// The sample world has imagery to level 3 and relief to level 5 (a level or
// two deeper north of 45 degrees and toward the poles), so the low
// view stays at 60 km, where the sky is still blue and ground fog shows.
const View kWholeEarth = {"globe_whole_earth_20000km", {{10.0, 30.0, 20000000.0, 0.0, -90.0}, {10.0, 20.0}}};
const View kContinent = {"globe_continent_2000km", {{15.0, 48.0, 2000000.0, 0.0, -90.0}, {15.0, 40.0}}};
const View kMountains = {"globe_himalaya_60km_horizon", {{86.0, 25.0, 60000.0, 0.0, -12.0}, {86.0, 20.0}}};
// Straight down on the Alps across 45 N, where tiles north of the line span
// twice the longitude of those south of it, level for level.
const View kAlps = {"globe_alps_490km_down", {{10.0, 45.0, 490000.0, 0.0, -90.0}, {10.0, 40.0}}};

// Tiles replace coarser ones at once unless `fade` (then over the default
// 0.3 s).
void Start(const qmGlobeView& view, bool fade = false) {
  ASSERT_EQ(qmInit(), 1);
  const char* const settings[] = {"app_layers=none", "atmo_scattering=true", fade ? nullptr : "fade_time=0", nullptr};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &view), 1);
}

void RenderAndCompare(const View& v) {
  Start(v.view);
  const rendertest::Frame frame = globetest::SettledFrame();
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 460);
  EXPECT_TRUE(rendertest::MatchesExpected(frame, v.name, kTolerance));
  qmGlobeStop();
}

TEST(GlobeRender, WholeEarthFrom20000km) { RenderAndCompare(kWholeEarth); }
TEST(GlobeRender, ContinentFrom2000km) { RenderAndCompare(kContinent); }
TEST(GlobeRender, MountainRangeTowardTheHorizonFrom60km) { RenderAndCompare(kMountains); }

// Ground alone fills this frame, no silhouette nor horizon, so no pixel may
// go beyond the per-pixel tolerance: a crack between the relief of the two
// sides of 45 N shows as a handful of dark pixels along the line.
TEST(GlobeRender, AlpsStraightDownAcross45NorthFrom490km) {
  Start(kAlps.view);
  const rendertest::Frame frame = globetest::SettledFrame();
  EXPECT_TRUE(rendertest::MatchesExpected(frame, kAlps.name, {kTolerance.per_pixel, 0.0}));
  qmGlobeStop();
}

// Markers over Paris, Rome and Vienna stand on the ground, 40 km (2 % of
// the altitude) high and wide; one on the far side of the globe is hidden
// by the earth. Paris lies west of this frame.
TEST(GlobeRender, MarkersOnTheContinentFrom2000km) {
  Start(kContinent.view);
  globetest::SettledFrame();
  const double places[4][2] = {{2.35, 48.86}, {12.5, 41.9}, {16.37, 48.21}, {-165.0, -48.0}};
  for (const auto& p : places)
    ASSERT_GE(qmGlobeAddMarker(p[0], p[1], qmGlobeGroundElevation(p[0], p[1]), 0.02 * kContinent.view.camera[2]), 0);
  const rendertest::Frame frame = globetest::SettledFrame();
  EXPECT_TRUE(rendertest::MatchesExpected(frame, "globe_continent_2000km_markers", kTolerance));
  qmGlobeStop();
}

// Settled first over the whole earth, then moved: other tiles were loaded
// and cached on the way, yet the settled frame is the one drawn directly.
TEST(GlobeRender, TheSettledImageDoesNotDependOnTheWayThere) {
  Start(kWholeEarth.view);
  globetest::SettledFrame();
  ASSERT_EQ(qmGlobeSetView(&kContinent.view), 1);
  const rendertest::Frame frame = globetest::SettledFrame();
  EXPECT_TRUE(rendertest::MatchesExpected(frame, kContinent.name, kTolerance));
  qmGlobeStop();
}

// With the cross-fade on, frames go on until the last tile has faded in:
// the settled frame is the one drawn without fading.
TEST(GlobeRender, SettlesOnlyOnceTheTilesHaveFadedIn) {
  Start(kWholeEarth.view, true);
  const rendertest::Frame frame = globetest::SettledFrame();
  EXPECT_TRUE(rendertest::MatchesExpected(frame, kWholeEarth.name, kTolerance));
  qmGlobeStop();
}

}  // namespace
