// The application's three layers ("borders" as light-blue lines, the
// cities of "ppl" and the articles of "layer_550.points" as labels) set up
// as the program sets them up when the coverage map arrives, rendered at
// the phone's 320 x 460 once loads and label fades have settled, and
// compared with expected images beside this test (QM_UPDATE_EXPECTED=1
// rewrites them for a person to look at).
//
// Tolerances, as for the bare globe's images (globe.render.test.cpp):
// repeated runs here give the same pixels; 4 of 255 per pixel for another
// Mesa's rounding of the imagery's filtering, and 0.2 % of the pixels for
// the silhouette's edge and for one-pixel lines that another rasteriser
// may step a pixel aside.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/api/qmapi.h"
#include "framework/framework/test/render.compare.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/test/globe.frames.h"
#include "quillmoor/layer/layer.mgr.h"

namespace {

const rendertest::Tolerance kTolerance = {4, 0.002};

const qmGlobeView kWholeEarth = {{10.0, 30.0, 20000000.0, 0.0, -90.0}, {10.0, 20.0}};
const qmGlobeView kEurope = {{10.0, 48.0, 2000000.0, 0.0, -90.0}, {10.0, 40.0}};
// From 60 km over the Ganges plain, looking north across Nepal toward the
// crests where its border with China runs.
const qmGlobeView kHimalaya = {{84.0, 26.2, 60000.0, 0.0, -12.0}, {84.0, 20.0}};

void Start(const qmGlobeView& view, const char* layers) {
  ASSERT_EQ(qmInit(), 1);
  const std::string setting = std::string("app_layers=") + layers;
  const char* const settings[] = {setting.c_str(), "fade_time=0", nullptr};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &view), 1);
}

// The settled frame, at the phone's size.
rendertest::Frame Settle() {
  rendertest::Frame frame = globetest::SettledFrame();
  EXPECT_EQ(frame.width, 320);
  EXPECT_EQ(frame.height, 460);
  return frame;
}

rendertest::Frame Render(const qmGlobeView& view, const char* layers) {
  Start(view, layers);
  const rendertest::Frame frame = Settle();
  qmGlobeStop();
  return frame;
}

const char kAll[] = "borders,ppl,layer_550.points";

TEST(AppLayersRender, AllThreeOverTheWholeEarthFrom20000km) {
  EXPECT_TRUE(rendertest::MatchesExpected(Render(kWholeEarth, kAll), "app_layers_whole_earth_20000km", kTolerance));
}

TEST(AppLayersRender, AllThreeOverEuropeFrom2000km) {
  EXPECT_TRUE(rendertest::MatchesExpected(Render(kEurope, kAll), "app_layers_europe_2000km", kTolerance));
}

// The borders on the relief, depth-tested against the mountains they
// cross, toward the horizon.
TEST(AppLayersRender, BordersAloneOverTheHimalayaFrom60km) {
  EXPECT_TRUE(rendertest::MatchesExpected(Render(kHimalaya, "borders"), "app_layers_himalaya_60km", kTolerance));
}

// What the borders add to the bare globe is one-pixel lines of the node
// filter's colour as the shell sends it (its second and third components
// swapped): light blue (153, 204, 255), opaque and unfogged from this
// height, so a covered pixel reads it exactly — away from the limb, where
// the atmosphere drawn over the globe tints what lies below it.
TEST(AppLayersRender, BorderPixelsReadTheNodeFiltersLightBlue) {
  Start(kWholeEarth, "borders");
  const rendertest::Frame borders = Settle();
  // The same view without them: the layer disabled, the camera moved by a
  // hair for a new frame.
  VectorLayer::LayerMgr& mgr = VectorLayer::LayerMgr::Get();
  ASSERT_EQ(mgr.lines.enabled().size(), 1u);
  mgr.lines.disable(mgr.lines.enabled().front());
  qmGlobeView nudged = kWholeEarth;
  nudged.camera[0] += 1e-7;
  ASSERT_EQ(qmGlobeSetView(&nudged), 1);
  const rendertest::Frame bare = Settle();
  qmGlobeStop();
  ASSERT_EQ(bare.width, borders.width);
  ASSERT_EQ(bare.height, borders.height);
  const int kInner = 80;
  unsigned changed = 0, light_blue = 0;
  for (int y = 0; y < bare.height; ++y) {
    for (int x = 0; x < bare.width; ++x) {
      const unsigned char* a = bare.At(x, y);
      const unsigned char* b = borders.At(x, y);
      if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
      // The disc's centre and the inner part of its 115-pixel radius.
      if ((x - 160) * (x - 160) + (y - 230) * (y - 230) > kInner * kInner) continue;
      ++changed;
      if (b[0] == 153 && b[1] == 204 && b[2] == 255) ++light_blue;
    }
  }
  EXPECT_GT(changed, 1500u) << "the borders of Africa and Europe";
  EXPECT_GE(light_blue, changed * 95 / 100) << light_blue << " of " << changed;
}

}  // namespace
