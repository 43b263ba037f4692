// In-memory layers ("*") built by a script through the classes by name, as
// the shell builds them, drawn by the program over the sample world: a
// route's vertices inserted one per degree of longitude are drawn as a line
// strip of their own along the route's projected points, and a point
// layer's points are drawn and labelled. Pixels are checked against the
// bare globe's frame at the same view and the route's projection through
// the frame's own camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/global.h"
#include "framework/framework/test/render.compare.h"
#include "framework/generic/math/polar.h"
#include "framework/pinwheel/byname.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/test/globe.frames.h"
#include "quillmoor/client/planet/planet.h"

namespace {

typedef std::pair<double, double> LonLat;  // degrees
typedef std::pair<double, double> Pixel;   // x, y with the top row 0

// Over Kazakhstan from 20,000 km: Paris to Tokyo lies well inside the disc.
const qmGlobeView kAsia = {{70.0, 50.0, 20000000.0, 0.0, -90.0}, {70.0, 40.0}};

class ScriptLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qmInit(), 1);
    const char* const settings[] = {"app_layers=none", "fade_time=0", nullptr};
    ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &kAsia), 1);
    ctx = qmByNameContext();
    bare = globetest::SettledFrame();
    ASSERT_EQ(bare.width, 320);
    ASSERT_EQ(bare.height, 460);
  }
  void TearDown() override {
    for (const qmObject& o : kept) qmSend(ctx, ctx, QM_CONTEXT_RELEASE, "@", o.handle);
    qmGlobeStop();
  }
  // A new object kept until the test ends (it was handed out autoreleased).
  qmObject Make(const char* cls) {
    const qmObject o = qmMakeObject(qmClassId(cls));
    EXPECT_NE(o.handle, 0u) << cls;
    if (o.handle) {
      qmSend(ctx, ctx, QM_CONTEXT_RETAIN, "@", o.handle);
      kept.push_back(o);
    }
    return o;
  }
  // A created layer of the class bound to "*" with the node filter.
  qmObject Layer(const char* cls, const qmObject& node) {
    const qmObject layer = Make(cls);
    EXPECT_TRUE(qmCall(layer, "create", "") && qmCall(layer, "setURL", "*", "*") &&
                qmCall(layer, "setFilterTile", "uu@", 0u, 0u, node.handle));
    return layer;
  }
  // A new feature of the layer with the label; its span's index.
  unsigned Feature(const qmObject& layer, const char* label) {
    const qmObject id = Make("qmUUID");
    const unsigned feature_class = qmClassId("qmFeature");  // a look-up is a call: before the result
    char text[40];
    std::snprintf(text, sizeof text, "%08x-0000-0000-0000-000000000001", ++features);
    EXPECT_TRUE(qmCall(id, "set_txt", "*", text) && qmCall(layer, "addFeature", "@", id.handle) &&
                qmCall(layer, "getFeature", "@", id.handle));
    const qmObject feature = qmObjectResult(feature_class);
    EXPECT_TRUE(qmCall(feature, "setLabel", "*", label) && qmCall(feature, "setRank", "u", 1u));
    EXPECT_TRUE(qmCall(layer, "addFeatureRef", "@", id.handle));
    return qmReadInteger();
  }
  // Where the frame's camera shows the ground point.
  static Pixel Project(const LonLat& p, const rendertest::Frame& frame) {
    const Vector3<double> w = polar_to_carthesian<double>()(p.first * M_PI / 180, p.second * M_PI / 180, 1.0);
    const Vector4<double> c = global::active_planet->m_view_projection * Vector4<double>(w.x, w.y, w.z, 1.0);
    return Pixel((c.x / c.w + 1) / 2 * frame.width, (1 - c.y / c.w) / 2 * frame.height);
  }
  static bool Changed(const rendertest::Frame& a, const rendertest::Frame& b, int x, int y) {
    const unsigned char* p = a.At(x, y);
    const unsigned char* q = b.At(x, y);
    return p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
  }
  static bool Red(const unsigned char* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }
  // Whether a pixel within `reach` of (x, y) is red.
  static bool RedNear(const rendertest::Frame& frame, const Pixel& at, int reach) {
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        const int x = int(std::floor(at.first)) + dx, y = int(std::floor(at.second)) + dy;
        if (x >= 0 && y >= 0 && x < frame.width && y < frame.height && Red(frame.At(x, y))) return true;
      }
    return false;
  }

  qmHandle ctx = 0;
  unsigned features = 0;  // ids given
  std::vector<qmObject> kept;
  rendertest::Frame bare;
};

// Distance from the pixel to the polyline of projected points.
double ToPolyline(const Pixel& p, const std::vector<Pixel>& line) {
  double best = HUGE_VAL;
  for (size_t i = 1; i < line.size(); ++i) {
    const double ax = line[i - 1].first, ay = line[i - 1].second;
    const double dx = line[i].first - ax, dy = line[i].second - ay, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.first - ax) * dx + (p.second - ay) * dy) / len2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    best = std::fmin(best, std::hypot(ax + t * dx - p.first, ay + t * dy - p.second));
  }
  return best;
}

// Paris to Tokyo, a vertex per degree of longitude, and Delhi to Singapore
// as a second span: each is its own strip (nothing joins Tokyo to Delhi),
// red along its projected points.
TEST_F(ScriptLayers, RouteIsDrawnAsItsOwnLineStrip) {
  const qmObject node = Make("qmNodeFilterDefault");
  ASSERT_TRUE(qmCall(node, "setRenderingMode", "u", 2u) && qmCall(node, "setFgColor", "ffff", 1.0, 0.0, 0.0, 1.0) &&
              qmCall(node, "setDepthTest", "u", 0u));
  const qmObject layer = Layer("qmLineLayer", node);
  auto route = [](LonLat from, LonLat to) {
    std::vector<LonLat> points;
    for (double lon = from.first; lon < to.first; lon += 1.0)
      points.push_back({lon, from.second + (to.second - from.second) * (lon - from.first) / (to.first - from.first)});
    points.push_back(to);
    return points;
  };
  const std::vector<std::vector<LonLat>> routes = {route({2.35, 48.86}, {139.69, 35.69}),
                                                   route({77.21, 28.61}, {103.82, 1.35})};
  ASSERT_EQ(routes[0].size(), 139u);
  for (const std::vector<LonLat>& r : routes) {
    const unsigned span = Feature(layer, "route");
    for (const LonLat& p : r) ASSERT_TRUE(qmCall(layer, "insertVertex", "uuff", span, unsigned(-1), p.first, p.second));
  }
  ASSERT_TRUE(qmCall(layer, "setEnabled", "u", 1u));
  const rendertest::Frame frame = globetest::SettledFrame();

  std::vector<std::vector<Pixel>> projected;
  for (const std::vector<LonLat>& r : routes) {
    projected.emplace_back();
    for (const LonLat& p : r) projected.back().push_back(Project(p, frame));
  }
  // Along each route: red at (nearly) every projected vertex.
  for (const std::vector<Pixel>& line : projected) {
    unsigned red = 0;
    for (const Pixel& p : line) red += RedNear(frame, p, 1);
    EXPECT_GE(red, line.size() * 95 / 100) << red << " of " << line.size();
  }
  // Nothing drawn away from them: no segment from one route to the other.
  unsigned changed = 0, astray = 0;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      if (!Changed(frame, bare, x, y)) continue;
      ++changed;
      const Pixel centre(x + 0.5, y + 0.5);
      if (ToPolyline(centre, projected[0]) > 3 && ToPolyline(centre, projected[1]) > 3) ++astray;
    }
  EXPECT_GT(changed, 150u);
  EXPECT_EQ(astray, 0u) << "of " << changed;
}

// A point layer of four capitals: its points drawn red at their projected
// places; with a label count its labels appear beside them (offered
// unforced, nothing else competes), and nowhere else.
TEST_F(ScriptLayers, PointLayerDrawsItsPointsAndLabels) {
  const qmObject node = Make("qmNodeFilterDefault");
  ASSERT_TRUE(qmCall(node, "setRenderingMode", "u", 1u) && qmCall(node, "setFgColor", "ffff", 1.0, 0.0, 0.0, 1.0) &&
              qmCall(node, "setSize", "f", 5.0) && qmCall(node, "setDepthTest", "u", 0u));
  const qmObject text = Make("qmLabelFilterTextMobile");
  ASSERT_TRUE(qmCall(text, "setMode", "u", 0u) && qmCall(text, "setFont", "*", "Arial:12.antialiased.bold.soft_shadow") &&
              qmCall(text, "setRect", "uuuuuuu", 7u, 2u, 2u, 0u, 0u, 256u, 32u));
  const qmObject fader = Make("qmLabelAnimatorFader");
  const qmObject layer = Layer("qmPointLayer", node);
  ASSERT_TRUE(qmCall(layer, "setFilterLabel", "u@", 0u, text.handle) &&
              qmCall(layer, "setFilterAnimator", "u@", 0u, fader.handle));
  const std::vector<std::pair<const char*, LonLat>> cities = {
      {"Paris", {2.35, 48.86}}, {"Omsk", {73.37, 54.98}}, {"Delhi", {77.21, 28.61}}, {"Beijing", {116.40, 39.90}}};
  for (const auto& c : cities) {
    const unsigned span = Feature(layer, c.first);
    ASSERT_TRUE(qmCall(layer, "insertVertex", "uuff", span, 0u, c.second.first, c.second.second));
  }
  ASSERT_TRUE(qmCall(layer, "setEnabled", "u", 1u));
  const rendertest::Frame points = globetest::SettledFrame();
  for (const auto& c : cities) EXPECT_TRUE(RedNear(points, Project(c.second, points), 1)) << c.first;
  unsigned changed = 0;
  for (int y = 0; y < points.height; ++y)
    for (int x = 0; x < points.width; ++x) changed += Changed(points, bare, x, y);
  EXPECT_LE(changed, cities.size() * 7 * 7) << "only the points";

  ASSERT_TRUE(qmCall(node, "setLabelCount", "u", 255u));
  const rendertest::Frame labelled = globetest::SettledFrame();
  std::vector<unsigned> near(cities.size(), 0);
  unsigned astray = 0;
  for (int y = 0; y < labelled.height; ++y)
    for (int x = 0; x < labelled.width; ++x) {
      if (!Changed(labelled, points, x, y)) continue;
      bool counted = false;
      for (size_t i = 0; i < cities.size(); ++i) {
        const Pixel p = Project(cities[i].second, labelled);
        if (std::fabs(x - p.first) < 60 && y - p.second > -30 && y - p.second < 10) near[i] += 1, counted = true;
      }
      astray += !counted;
    }
  for (size_t i = 0; i < cities.size(); ++i) EXPECT_GT(near[i], 40u) << cities[i].first << "'s label";
  EXPECT_EQ(astray, 0u);
}

}  // namespace
