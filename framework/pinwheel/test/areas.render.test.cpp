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
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "framework/core/api/qmapi.h"
#include "framework/core/api/context.methods.h"
#include "framework/framework/test/render.compare.h"
#include "framework/pinwheel/byname.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/test/globe.frames.h"
#include "interfaces/layer/feature.h"
#include "quillmoor/client/globe.view.capi.h"
#include "quillmoor/layer/area/layer.texture.h"
#include "quillmoor/layer/layer.mgr.h"
#include "quillmoor/layer/vector.layer.h"

namespace {

const rendertest::Tolerance kTolerance = {4, 0.002};

const qmGlobeView kWholeEarth = {{10.0, 30.0, 20000000.0, 0.0, -90.0}, {10.0, 20.0}};
const qmGlobeView kEurope = {{10.0, 48.0, 2000000.0, 0.0, -90.0}, {10.0, 40.0}};

// The program's start with the countries draped.
void Start(const qmGlobeView& view) {
  ASSERT_EQ(qmInit(), 1);
  const char* const settings[] = {"app_layers=none", "fade_time=0", nullptr};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &view), 1);
  ASSERT_EQ(qmGlobeAddAreaLayer("countries"), 1);
}

void RenderAndCompare(const qmGlobeView& view, const char* name) {
  Start(view);
  const rendertest::Frame frame = globetest::SettledFrame();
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
// frames over the same tiles, and an idle globe draws and asks nothing,
// a data set the world does not have among its areas.
TEST(AreasRender, SettledDrapeIsNotPaintedAgainAndTheGlobeStaysIdle) {
  Start(kEurope);
  ASSERT_EQ(qmGlobeAddAreaLayer("nosuch"), 1);
  globetest::SettledFrame();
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

// A drape of two area layers made by name: the countries in white and, over
// them, the same countries tinted by their ids' parity. "setEnabled" 0 on
// the tinted one has the next frame paint every drape again without it
// (the same tiles, fewer polygons): the frame matches the white layer's
// alone; 1 brings the tint back.
TEST(AreasRender, DisabledByNameALayerLeavesTheDrapeAtTheNextFrame) {
  ASSERT_EQ(qmInit(), 1);
  const char* const settings[] = {"app_layers=none", "fade_time=0", nullptr};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &kEurope), 1);
  const qmHandle ctx = qmByNameContext();
  auto make = [ctx](const char* cls) {
    const qmObject o = qmMakeObject(qmClassId(cls));
    if (o.handle) qmSend(ctx, ctx, QM_CONTEXT_RETAIN, "@", o.handle);
    return o;
  };
  const qmObject white = make("qmAreaLayer");
  ASSERT_TRUE(qmCall(white, "create", "") && qmCall(white, "setURL", "*", "countries") &&
              qmCall(white, "setEnabled", "u", 1u));
  const rendertest::Frame plain = globetest::SettledFrame();
  const qmObject tinted = make("qmAreaLayer");
  const qmObject parity = make("qmFeatureFilterOddEven");
  ASSERT_TRUE(qmCall(tinted, "create", "") && qmCall(tinted, "setURL", "*", "countries") &&
              qmCall(tinted, "setFilterFeature", "u@", 0u, parity.handle) && qmCall(tinted, "setEnabled", "u", 1u));
  const rendertest::Frame both = globetest::SettledFrame();
  const rendertest::Tolerance same = {0, 0.0};
  ASSERT_FALSE(rendertest::Compare(both, plain, same).matches) << "no tint over Europe";

  ASSERT_TRUE(qmCall(tinted, "setEnabled", "u", 0u));
  const rendertest::Frame off = globetest::SettledFrame();
  EXPECT_TRUE(rendertest::Compare(off, plain, same).matches) << rendertest::Compare(off, plain, same).Report();
  ASSERT_TRUE(qmCall(tinted, "setEnabled", "u", 1u));
  const rendertest::Frame on = globetest::SettledFrame();
  EXPECT_TRUE(rendertest::Compare(on, both, same).matches) << rendertest::Compare(on, both, same).Report();
  for (const qmObject& o : {white, tinted, parity}) qmSend(ctx, ctx, QM_CONTEXT_RELEASE, "@", o.handle);
  qmGlobeStop();
}

// Gives every feature (and no feature) one colour.
class OneColour : public VectorLayer::IFeatureFilter {
 public:
  explicit OneColour(uint32_t colour) : IFeatureFilter(0), m_colour(colour) {}
  uint32_t GetVersion() const override { return 1; }
  uint32_t GetColor(const IFeature*) const override { return m_colour; }

 private:
  uint32_t m_colour;
};

bool Reddish(const unsigned char* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }

// With the 3D switch on, the countries are drawn after the terrain as
// polygons on the relief in their filter's colour (not draped), and the
// pass leaves every stencil bit writable and depth writes on for the next
// frame's clear and the scene graph's stencil picking.
TEST(AreasRender, In3DTheCountriesAreDrawnThroughTheStencilWhichIsLeftWhole) {
  Start(kWholeEarth);
  VectorLayer::LayerMgr& mgr = VectorLayer::LayerMgr::Get();
  ASSERT_FALSE(mgr.areas.enabled().empty());
  static OneColour red(0xff0000ffu);  // class id 0: never freed by the object model
  mgr.areas.enabled().back()->AddFeatureFilter(&red);
  mgr.SetAreas3D(true);
  const rendertest::Frame frame = globetest::SettledFrame();
  ASSERT_EQ(frame.width, 320);
  // The frame's centre is the Sahara; 40 degrees west of it the Atlantic.
  EXPECT_TRUE(Reddish(frame.At(160, 230)));
  EXPECT_FALSE(Reddish(frame.At(91, 237)));
  GLint stencil_mask = 0;
  GLboolean depth_mask = GL_FALSE;
  glGetIntegerv(GL_STENCIL_WRITEMASK, &stencil_mask);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
  EXPECT_EQ(stencil_mask & 0xff, 0xff);
  EXPECT_EQ(depth_mask, GL_TRUE);

  // Off again: draped in the filter's colour, the stencil pass gone.
  mgr.SetAreas3D(false);
  qmGlobeView nudged = kWholeEarth;
  nudged.camera[0] += 1e-7;
  ASSERT_EQ(qmGlobeSetView(&nudged), 1);
  const rendertest::Frame draped = globetest::SettledFrame();
  EXPECT_TRUE(Reddish(draped.At(160, 230)));
  EXPECT_FALSE(Reddish(draped.At(91, 237)));
  qmGlobeStop();
}

// Colours only the feature of that label; the others get alpha 0 and are
// neither draped nor drawn.
class OnlyOne : public VectorLayer::IFeatureFilter {
 public:
  explicit OnlyOne(const char* label) : IFeatureFilter(0), m_label(label) {}
  uint32_t GetVersion() const override { return 1; }
  uint32_t GetColor(const IFeature* f) const override {
    if (!f || !f->GetLabel().data) return 0;
    return std::string(reinterpret_cast<const char*>(f->GetLabel().data)) == m_label ? 0xff0000ffu : 0u;
  }

 private:
  std::string m_label;
};

// South Africa's polygon has a hole where Lesotho lies: seen from 600 km
// over Lesotho, the hole stays open both draped and in 3D (the stencil's
// odd-even count), while South Africa around it is coloured.
TEST(AreasRender, TheHoleOfAPolygonStaysOpenDrapedAndIn3D) {
  const qmGlobeView lesotho = {{28.25, -29.6, 600000.0, 0.0, -90.0}, {28.0, -20.0}};
  Start(lesotho);
  VectorLayer::LayerMgr& mgr = VectorLayer::LayerMgr::Get();
  static OnlyOne south_africa("South Africa");
  mgr.areas.enabled().back()->AddFeatureFilter(&south_africa);
  for (bool three_d : {false, true}) {
    SCOPED_TRACE(three_d ? "3D" : "draped");
    mgr.SetAreas3D(three_d);
    qmGlobeView nudged = lesotho;
    nudged.camera[0] += three_d ? 1e-7 : 0.0;
    ASSERT_EQ(qmGlobeSetView(&nudged), 1);
    const rendertest::Frame frame = globetest::SettledFrame();
    ASSERT_EQ(frame.width, 320);
    EXPECT_FALSE(Reddish(frame.At(160, 230))) << "Lesotho";
    EXPECT_TRUE(Reddish(frame.At(10, 230))) << "the Free State, 2 degrees west";
  }
  qmGlobeStop();
}

}  // namespace
