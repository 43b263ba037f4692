// The planet's "setRenderMode" as the program reaches it by name: the sample
// world's configuration ("render_mode = 1") keeps the default renderer with
// its atmosphere halo round the earth; mode 0 makes the simple renderer
// current, which draws no halo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "framework/core/api/qmapi.h"
#include "framework/pinwheel/byname.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/test/globe.frames.h"

namespace {

// Lit pixels on the frame's middle row: the earth's disc, plus the halo
// round it when it is drawn.
int LitAcrossTheMiddle() {
  const rendertest::Frame frame = globetest::SettledFrame();
  int lit = 0;
  for (int x = 0; x < frame.width; ++x) {
    const unsigned char* p = frame.At(x, frame.height / 2);
    lit += p[0] + p[1] + p[2] > 24;
  }
  return lit;
}

TEST(GlobeRenderMode, ZeroDropsTheHaloTheConfigurationKeeps) {
  ASSERT_EQ(qmInit(), 1);
  const char* const settings[] = {"app_layers=none", "atmo_scattering=true", "fade_time=0", nullptr};
  qmGlobeView view = {{10.0, 30.0, 20000000.0, 0.0, -90.0}, {10.0, 20.0}};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &view), 1);
  const int with_halo = LitAcrossTheMiddle();

  const unsigned planet_class = qmClassId("qmPlanet");
  qmObject client = qmMakeObject(qmClassId("qmQuillmoor"));
  ASSERT_EQ(qmCall(client, "getPlanet", ""), 1);
  qmObject planet = qmObjectResult(planet_class);
  ASSERT_NE(planet.handle, 0u);
  ASSERT_EQ(qmCall(planet, "setRenderMode", "f", 0.0), 1);
  view.sun[0] = 11.0;  // a new frame
  ASSERT_EQ(qmGlobeSetView(&view), 1);
  const int simple = LitAcrossTheMiddle();
  // The halo is a ring a few pixels wide on each side of the disc.
  EXPECT_GT(with_halo, simple + 4) << with_halo << " lit with the halo, " << simple << " without";

  ASSERT_EQ(qmCall(planet, "setRenderMode", "f", 2.0), 1);
  view.sun[0] = 12.0;
  ASSERT_EQ(qmGlobeSetView(&view), 1);
  EXPECT_EQ(LitAcrossTheMiddle(), with_halo) << "any mode but 0: the default renderer again";
  qmGlobeStop();
}

}  // namespace

namespace {

std::vector<unsigned char> SettledFrame() { return globetest::SettledFrame().rgba; }

int WhitePixels(const std::vector<unsigned char>& rgba) {
  int n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) n += rgba[i] > 240 && rgba[i + 1] > 240 && rgba[i + 2] > 240;
  return n;
}

int Differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  int n = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
    n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 12;
  return n;
}

// Starts the globe and answers the planet object, as the shell holds it.
qmObject StartAndGetPlanet(qmGlobeView& view) {
  EXPECT_EQ(qmInit(), 1);
  const char* const settings[] = {"app_layers=none", "atmo_scattering=true", "fade_time=0", nullptr};
  EXPECT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &view), 1);
  const unsigned planet_class = qmClassId("qmPlanet");
  qmObject client = qmMakeObject(qmClassId("qmQuillmoor"));
  EXPECT_EQ(qmCall(client, "getPlanet", ""), 1);
  return qmObjectResult(planet_class);
}

// A new frame with everything else as it was: the sun moves by a hair.
void NextFrame(qmGlobeView& view) {
  view.sun[0] += 0.5;
  ASSERT_EQ(qmGlobeSetView(&view), 1);
}

TEST(GlobeDebugRender, ModeOneDrawsTheTerrainWireframe) {
  qmGlobeView view = {{15.0, 48.0, 2000000.0, 0.0, -90.0}, {15.0, 40.0}};
  qmObject planet = StartAndGetPlanet(view);
  ASSERT_NE(planet.handle, 0u);
  const std::vector<unsigned char> plain = SettledFrame();
  ASSERT_EQ(qmCall(planet, "setDebugRenderMode", "uu", 1u, 1u), 1);
  NextFrame(view);
  const std::vector<unsigned char> wired = SettledFrame();
  // White grid lines across the ground.
  EXPECT_GT(WhitePixels(wired), WhitePixels(plain) + 2000) << WhitePixels(plain) << " white before";
  ASSERT_EQ(qmCall(planet, "setDebugRenderMode", "uu", 1u, 0u), 1);
  NextFrame(view);
  EXPECT_LT(WhitePixels(SettledFrame()), WhitePixels(plain) + 100);
  qmGlobeStop();
}

TEST(GlobeDebugRender, SetFogTurnsTheGroundFogOnAndOff) {
  // 60 km up toward the horizon, where ground fog shows.
  qmGlobeView view = {{86.0, 25.0, 60000.0, 0.0, -12.0}, {86.0, 20.0}};
  qmObject planet = StartAndGetPlanet(view);
  ASSERT_NE(planet.handle, 0u);
  const std::vector<unsigned char> fog = SettledFrame();
  ASSERT_EQ(qmCall(planet, "setFog", "u", 0u), 1);
  NextFrame(view);
  const std::vector<unsigned char> clear = SettledFrame();
  EXPECT_GT(Differing(fog, clear), 1000);
  ASSERT_EQ(qmCall(planet, "setFog", "u", 1u), 1);
  NextFrame(view);
  EXPECT_LT(Differing(fog, SettledFrame()), 300);
  qmGlobeStop();
}

}  // namespace
