// Labels over the globe, started as the program starts it: Europe from
// 2,000 km with Natural Earth's capitals and tzdata's zone places as point
// labels and, as line labels, the longest edge of a few countries' borders
// carrying the country's name. A small layer manager, installed in the
// planet's place for one, offers them every frame as the vector layers will.
// Rendered at 320 x 460 once tiles and fades have settled and compared with
// the expected image beside this test.
//
// Tolerances. Measured on this machine (llvmpipe, Mesa 22.3, FreeType of
// Debian 12): repeated runs give the same pixels. Margins for what could not
// be tried here:
// - per pixel 4 of 255: the globe's own margin (imagery filtering, fog and
//   halo rounding), which the label quads blend over;
// - a share of 1 % (1,472 pixels) beyond it: glyph edges, which another
//   FreeType release may rasterise a step differently, over the some ten
//   thousand pixels the label texts cover.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "framework/core/api/qmapi.h"
#include "framework/core/global.h"
#include "framework/core/shape/shapefile.h"
#include "framework/framework/font/font.mgr.h"
#include "framework/framework/test/render.compare.h"
#include "framework/generic/math/polar.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/test/globe.frames.h"
#include "interfaces/framework/font.h"
#include "interfaces/labeler.h"
#include "interfaces/layer/layer.mgr.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/test/label.fixtures.h"
#include "quillmoor/layer/vector.layer.h"
#include "tools/worldbuilder/world.layers.h"
#include "tools/worldbuilder/zone.table.h"

namespace {

const rendertest::Tolerance kTolerance = {4, 0.01};
const char* const kNaturalEarth = "/usr/lib/python3/dist-packages/geopandas/datasets/";
constexpr double kRadians = 0.017453292519943295;

// Offers every place as a point label and every border edge as a line label
// in each frame, after the surface, as the layers do.
class LabelLayerMgr : public ILayerMgr {
 public:
  LabelLayerMgr() {
    m_layer.AddLabelFilter(&m_filter);
    m_layer.AddLabelAnimator(&m_animator);
  }
  ~LabelLayerMgr() override { m_layer.Release(); }
  void Initialize(IPointLabeler* points, IHingedLabeler* lines) override {
    m_points = points;
    m_lines = lines;
  }
  void SetRootNode(base::ENode*) override {}
  void PreRender(const base::Camera&, unsigned) override {}
  void Render(const base::Camera&, unsigned) override {
    for (size_t i = 0; i < m_places.size(); ++i) {
      BasePointLabel l;
      l.key1 = static_cast<uint32_t>(i);
      l.feature = m_places[i].first;
      l.position = m_places[i].second;
      if (m_points) m_points->AddLabel(l, false);
    }
    for (const Edge& e : m_edges)
      if (m_lines) m_lines->AddLabel(e.a, e.b, e.feature);
  }
  void SetAreas3D(bool) override {}

  void AddPlace(const std::string& name, double lon, double lat) {
    m_places.emplace_back(Make(name), polar_to_carthesian<double>()(lon * kRadians, lat * kRadians, 1.0));
  }
  void AddEdge(const std::string& name, const Vector2<double>& a, const Vector2<double>& b) {
    polar_to_carthesian<double> ground;
    m_edges.push_back(Edge{ground(a.x * kRadians, a.y * kRadians, 1.0), ground(b.x * kRadians, b.y * kRadians, 1.0),
                           Make(name)});
  }

 private:
  struct Edge {
    Vector3<double> a, b;
    IFeature* feature;
  };
  VectorLayer::Feature* Make(const std::string& text) {
    QMID id{};
    const unsigned n = m_next++;
    std::memcpy(id.bytes, &n, sizeof n);
    VectorLayer::Feature* f = m_layer.AddFeature(id);
    f->SetLabelText(text.data(), static_cast<uint32_t>(text.size()));
    return f;
  }

  layertest::TextLabelFilter m_filter;
  layertest::FadeAnimator m_animator;
  VectorLayer::Layer m_layer;
  std::vector<std::pair<IFeature*, Vector3<double>>> m_places;
  std::vector<Edge> m_edges;
  IPointLabeler* m_points = nullptr;
  IHingedLabeler* m_lines = nullptr;
  unsigned m_next = 0;
};

// The longest edge of the country's borders.
bool LongestEdge(const core::Shape& countries, unsigned record, Vector2<double>& a, Vector2<double>& b) {
  double best = 0;
  const core::Shape::Group& g = countries.groups[record];
  for (unsigned r = g.first; r < g.end; ++r) {
    const core::Shape::Ring& ring = countries.rings[r];
    for (unsigned i = ring.first; i + 1 < ring.end; ++i) {
      const Vector2<double> d = countries.points[i + 1] - countries.points[i];
      if (d.length2() > best) {
        best = d.length2();
        a = countries.points[i];
        b = countries.points[i + 1];
      }
    }
  }
  return best > 0;
}

TEST(LabelsRender, EuropeFrom2000kmWithPlacesAndBorders) {
  ASSERT_EQ(qmInit(), 1);
  const char* const settings[] = {"app_layers=none", "atmo_scattering=true", "fade_time=0", nullptr};
  const qmGlobeView view = {{15.0, 48.0, 2000000.0, 0.0, -90.0}, {15.0, 40.0}};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &view), 1);

  font::FontMgr::Initialize();
  IFont2D* font = static_cast<IFont2D*>(global::rscmgr->Get("framework/font.font2d://Arial:12"));
  ASSERT_NE(font, nullptr);
  auto* layers = new LabelLayerMgr();
  core::ShapeFile cities;
  const std::string cities_path = std::string(kNaturalEarth) + "naturalearth_cities/naturalearth_cities.shp";
  ASSERT_TRUE(cities.Open(cities_path, true)) << cities_path << " (python3-geopandas)";
  const core::Shape capitals = cities.Read(0, cities.Count());
  for (unsigned i = 0; i < capitals.groups.size(); ++i) {
    const Vector2<double>& p = capitals.points[capitals.rings[capitals.groups[i].first].first];
    layers->AddPlace(world::Latin1ToUtf8(capitals.data.Get("name", i)), p.x, p.y);
  }
  std::vector<world::ZonePlace> zones;
  std::string error;
  ASSERT_TRUE(world::ReadZoneTableFile(QM_ZONE_TABLE, zones, error)) << error;
  for (const world::ZonePlace& z : zones) layers->AddPlace(z.name, z.longitude, z.latitude);
  core::ShapeFile borders;
  const std::string borders_path = std::string(kNaturalEarth) + "naturalearth_lowres/naturalearth_lowres.shp";
  ASSERT_TRUE(borders.Open(borders_path, true)) << borders_path;
  const core::Shape countries = borders.Read(0, borders.Count());
  unsigned lines = 0;
  for (unsigned i = 0; i < countries.groups.size(); ++i) {
    const std::string name = countries.data.Get("name", i);
    if (name != "France" && name != "Germany" && name != "Poland" && name != "Italy" && name != "Austria") continue;
    Vector2<double> a, b;
    if (LongestEdge(countries, i, a, b)) {
      layers->AddEdge(name, a, b);
      ++lines;
    }
  }
  EXPECT_EQ(lines, 5u);
  // The planet's seam for the layer manager: it drives this one from now on;
  // the process's manager is put back when the globe has stopped.
  ILayerMgr* process_mgr = global::layer_mgr;
  ASSERT_NE(process_mgr, nullptr);
  ASSERT_NE(global::active_planet, nullptr);
  global::layer_mgr = layers;
  layers->Initialize(global::active_planet->m_pointlabeler, global::active_planet->m_hingedlabeler);
  // A frame is wanted for the labels: the sun moves a little.
  qmGlobeView moved = view;
  moved.sun[0] = 15.5;
  ASSERT_EQ(qmGlobeSetView(&moved), 1);

  const rendertest::Frame frame = globetest::SettledFrame();
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 460);
  EXPECT_TRUE(rendertest::MatchesExpected(frame, "labels_europe_2000km", kTolerance));
  qmGlobeStop();
  global::layer_mgr = process_mgr;
  delete layers;
}

}  // namespace
