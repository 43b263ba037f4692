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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/core/api/qmapi.h"
#include "framework/core/global.h"
#include "framework/core/test/test.peer.h"
#include "framework/framework/test/render.compare.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/test/globe.frames.h"
#include "quillmoor/client/quillmoor.h"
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

// A border segment as PROJ places it, in pixels of the frame.
struct Segment {
  double x0, y0, x1, y1;
};

// Natural Earth's country rings projected by PROJ's near-sided perspective
// from the camera's height over the view's centre, through the camera's
// field of view; the segments on the near side. Empty, with a failure, when
// a peer is missing or the oracle fails.
std::vector<Segment> ProjectedRings(const qmGlobeView& view, double fov, int width, int height) {
  const std::string shp =
      "/usr/lib/python3/dist-packages/geopandas/datasets/naturalearth_lowres/naturalearth_lowres.shp";
  const std::string proj = test::RequirePeer("proj");
  const std::string python = test::RequirePython("shapefile");
  if (proj.empty() || python.empty() || !test::RequirePeerFile(shp, "python3-geopandas")) return {};
  char args[256];
  std::snprintf(args, sizeof args, " %.17g %.17g %.17g %.17g %d %d", view.camera[0], view.camera[1], view.camera[2],
                fov, width, height);
  const std::string command =
      python + " " + QM_PINWHEEL_TEST_DIR + "/border.projection.oracle.py " + proj + " " + shp + args;
  std::vector<Segment> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  Segment s;
  while (std::fscanf(pipe, "%lf %lf %lf %lf", &s.x0, &s.y0, &s.x1, &s.y1) == 4) out.push_back(s);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

double DistanceToSegment(double x, double y, const Segment& s) {
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const double l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((x - s.x0) * dx + (y - s.y0) * dy) / l2 : 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return std::hypot(x - (s.x0 + t * dx), y - (s.y0 + t * dy));
}

// Pixels within `reach` of any segment (pixel centres).
std::vector<bool> NearSegments(const std::vector<Segment>& segments, int width, int height, double reach) {
  std::vector<bool> near(size_t(width) * size_t(height), false);
  for (const Segment& s : segments) {
    const int x0 = std::max(0, int(std::floor(std::min(s.x0, s.x1) - reach)));
    const int x1 = std::min(width - 1, int(std::ceil(std::max(s.x0, s.x1) + reach)));
    const int y0 = std::max(0, int(std::floor(std::min(s.y0, s.y1) - reach)));
    const int y1 = std::min(height - 1, int(std::ceil(std::max(s.y0, s.y1) + reach)));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (DistanceToSegment(x + 0.5, y + 0.5, s) <= reach) near[size_t(y) * size_t(width) + size_t(x)] = true;
  }
  return near;
}

// What the borders add to the bare globe, held against an independent
// placement of the same rings (PROJ), and its colour. The colour is the
// node filter's as the shell sends it (its second and third components
// swapped): light blue (153, 204, 255), opaque and unfogged from this
// height, so a covered pixel reads it exactly — away from the limb, where
// the atmosphere drawn over the globe tints what lies below it.
// Reaches of 2 px: the lines are chords between the ring's vertices placed
// on the relief, which lies within a tenth of a pixel of the sphere from
// here; the rest is the rasteriser's choice of pixel along a sloped line.
TEST(AppLayersRender, BordersLieOnTheRingsPROJProjectsInTheNodeFiltersLightBlue) {
  Start(kWholeEarth, "borders");
  const rendertest::Frame borders = Settle();
  ASSERT_NE(global::active_quillmoor, nullptr);
  const double fov = global::active_quillmoor->m_camera.m_fov;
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
  const int w = bare.width, h = bare.height;

  std::vector<bool> drawn(size_t(w) * size_t(h), false);
  const int kInner = 80;  // of the disc's 115-pixel radius
  unsigned changed = 0, inner = 0, light_blue = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned char* a = bare.At(x, y);
      const unsigned char* b = borders.At(x, y);
      if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
      drawn[size_t(y) * size_t(w) + size_t(x)] = true;
      ++changed;
      if ((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) > kInner * kInner) continue;
      ++inner;
      if (b[0] == 153 && b[1] == 204 && b[2] == 255) ++light_blue;
    }
  }
  EXPECT_GT(inner, 1500u) << "the borders of Africa and Europe";
  EXPECT_GE(light_blue, inner * 95 / 100) << light_blue << " of " << inner;

  const std::vector<Segment> rings = ProjectedRings(kWholeEarth, fov, w, h);
  ASSERT_GT(rings.size(), 3000u) << "the near side's ring segments";
  // Nearly every border pixel lies on a projected ring.
  const std::vector<bool> near = NearSegments(rings, w, h, 2.0);
  unsigned on_rings = 0;
  for (size_t i = 0; i < drawn.size(); ++i)
    if (drawn[i] && near[i]) ++on_rings;
  EXPECT_GE(on_rings, changed * 95 / 100) << on_rings << " of " << changed << " border pixels";
  // Every projected vertex away from the limb has a border pixel by it.
  unsigned vertices = 0, missed = 0;
  for (const Segment& s : rings) {
    const double x = s.x0, y = s.y0;
    if (std::hypot(x - w / 2.0, y - h / 2.0) > kInner) continue;
    ++vertices;
    bool found = false;
    for (int dy = -3; dy <= 3 && !found; ++dy)
      for (int dx = -3; dx <= 3 && !found; ++dx) {
        const int px = int(std::floor(x)) + dx, py = int(std::floor(y)) + dy;
        if (px < 0 || py < 0 || px >= w || py >= h) continue;
        found = drawn[size_t(py) * size_t(w) + size_t(px)] && std::hypot(px + 0.5 - x, py + 0.5 - y) <= 2.0;
      }
    if (!found && ++missed <= 10) ADD_FAILURE() << "no border pixel within 2 px of the vertex at " << x << ", " << y;
  }
  EXPECT_GT(vertices, 1000u);
  EXPECT_EQ(missed, 0u) << "of " << vertices << " vertices";
}

}  // namespace
