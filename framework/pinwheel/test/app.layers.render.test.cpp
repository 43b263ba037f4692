// The application's three layers ("borders" as light-blue lines, the
// cities of "ppl" and the articles of "layer_550.points" as labels) set up
// as the program sets them up when the coverage map arrives, rendered at
// the phone's 320 x 460 once loads and label fades have settled, and
// compared with expected images beside this test (QM_UPDATE_EXPECTED=1
// rewrites them for a person to look at). Then checks against sources no
// one here made: the borders against PROJ's projection of Natural Earth's
// rings, the city names against Natural Earth's cities.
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
#include <map>
#include <string>
#include <vector>

#include "framework/core/api/qmapi.h"
#include "framework/core/global.h"
#include "framework/core/shape/shapefile.h"
#include "framework/core/test/test.peer.h"
#include "framework/framework/test/render.compare.h"
#include "framework/generic/math/polar.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/test/globe.frames.h"
#include "quillmoor/client/labeler/point.labeler.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/client/quillmoor.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.mgr.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/test/offer.recorder.h"
#include "quillmoor/layer/vector.layer.h"
#include "tools/worldbuilder/world.layers.h"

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

// ---- the cities over Europe ----

const char kNaturalEarthCities[] =
    "/usr/lib/python3/dist-packages/geopandas/datasets/naturalearth_cities/naturalearth_cities.shp";

struct City {
  std::string name;
  Vector2<double> place;  // longitude, latitude in radians
};

std::vector<City> ReadCities() {
  std::vector<City> out;
  if (!test::RequirePeerFile(kNaturalEarthCities, "python3-geopandas")) return out;
  core::ShapeFile file;
  if (!file.Open(kNaturalEarthCities, true)) {
    ADD_FAILURE() << kNaturalEarthCities << " does not open";
    return out;
  }
  const core::Shape shape = file.Read(0, file.Count());
  constexpr double kRadians = 0.017453292519943295;
  for (unsigned i = 0; i < shape.groups.size(); ++i) {
    const Vector2<double>& p = shape.points[shape.rings[shape.groups[i].first].first];
    out.push_back({world::Latin1ToUtf8(shape.data.Get("name", i)), Vector2<double>(p.x * kRadians, p.y * kRadians)});
  }
  return out;
}

// The shapefile's city at the place (within the layer's 24-bit rounding),
// or null.
const City* CityAt(const std::vector<City>& cities, const Vector2<double>& place) {
  for (const City& c : cities)
    if (std::fabs(c.place.x - place.x) < 1e-6 && std::fabs(c.place.y - place.y) < 1e-6) return &c;
  return nullptr;
}

Vector2<double> LonLat(const Vector3<double>& p) {
  const Vector3<double> polar = carthesian_to_polar<double>()(p);
  return Vector2<double>(polar.x, polar.y);
}

std::string LabelOf(const IFeature* f) {
  const core::static_buffer& b = f->GetLabel();
  std::string s(reinterpret_cast<const char*>(b.data), b.length);
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

// The frame's leaf tiles: reached through traversed children, flagged as
// leaves with an index the frame handed out.
void LeafTiles(const base::Node* tile, unsigned leaf_count, std::vector<const base::Node*>& out) {
  if (tile->m_leaf) {
    if (tile->m_leaf_index < leaf_count) out.push_back(tile);
    return;
  }
  for (unsigned i = 0; i < 4; ++i)
    if (tile->is_child_traversed(i) && tile->m_children[i]) LeafTiles(tile->m_children[i], leaf_count, out);
}

const base::Node* TileHolding(const std::vector<const base::Node*>& tiles, const Vector2<double>& place) {
  for (const base::Node* t : tiles)
    if (place.x >= t->m_region.min.x && place.x < t->m_region.max.x && place.y >= t->m_region.min.y &&
        place.y < t->m_region.max.y)
      return t;
  return nullptr;
}

// In the frame, at least `margin` pixels inside its edges, and on the near
// side of the globe (the eye above the horizon plane through the place).
bool Visible(const Quillmoor& client, const Vector2<double>& place, double margin, Vector2<double>& pixel) {
  if (!client.WorldToScreen(Vector3<double>(place.x, place.y, 1.0), pixel)) return false;
  const AABR<int> rect = client.GetRect();
  if (pixel.x < rect.min.x + margin || pixel.x > rect.max.x - margin || pixel.y < rect.min.y + margin ||
      pixel.y > rect.max.y - margin)
    return false;
  const Vector3<double> p = polar_to_carthesian<double>()(place.x, place.y, 1.0);
  const Vector4<double>& e = client.m_camera.m_position;
  return (e.x - p.x) * p.x + (e.y - p.y) * p.y + (e.z - p.z) * p.z > 0;
}

// The names the point labeler shows fully, each centred above the landed
// screen point of its city in the shapefile, its solid glyph pixels pale
// green (170, 255, 170); how many there are.
unsigned ExpectNamesAboveTheirCities(const rendertest::Frame& frame, const Quillmoor& client, IPointLabeler* labeler,
                                     const std::vector<City>& cities) {
  unsigned drawn = 0;
  auto* points = dynamic_cast<client::PointLabeler*>(labeler);
  if (!points) {
    ADD_FAILURE() << "the planet's point labeler is not the client's";
    return drawn;
  }
  points->ForEachCurrent([&](const PointLabel& l) {
    if (l.fade < 1.0f) return;
    const City* city = CityAt(cities, LonLat(l.position));
    ASSERT_NE(city, nullptr) << LabelOf(l.feature) << " is shown at no city of the shapefile";
    SCOPED_TRACE(city->name);
    ++drawn;
    Vector2<double> at;
    ASSERT_TRUE(client.WorldToScreen(Vector3<double>(city->place.x, city->place.y, 1.0), at));
    const int ax = int(std::floor(at.x)), ay = frame.height - int(std::ceil(at.y));  // top row first
    // Columns above the anchor holding pale green, spreading out from the
    // anchor's column across the gaps between letters.
    auto green = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return false;
      const unsigned char* p = frame.At(x, y);
      return p[0] == 170 && p[1] == 255 && p[2] == 170;
    };
    auto column = [&](int x) {
      for (int y = ay - 28; y <= ay; ++y)
        if (green(x, y)) return true;
      return false;
    };
    int left = ax, right = ax;
    for (int x = ax, gap = 0; x >= 0 && gap <= 8; --x) gap = column(x) ? (left = x, 0) : gap + 1;
    for (int x = ax, gap = 0; x < frame.width && gap <= 8; ++x) gap = column(x) ? (right = x, 0) : gap + 1;
    unsigned solid = 0;
    int top = ay, bottom = ay - 28;
    for (int x = left; x <= right; ++x)
      for (int y = ay - 28; y <= ay; ++y)
        if (green(x, y)) {
          ++solid;
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    EXPECT_GT(solid, 30u) << "pale green (170, 255, 170) glyph pixels above " << ax << ", " << ay;
    // Within 3 px: the ink of the first and last letters starts a pixel or
    // two inside the text's box (measured here: 0.5 to 1.3 px off centre).
    // (Unless the frame's edge cuts the name: the ink's far end mirrored
    // about the anchor lies past the near edge.)
    if (2 * at.x - right > 1 && 2 * at.x - left < frame.width - 1) {
      EXPECT_NEAR((left + right) / 2.0, at.x, 3.0) << "the name's ink spans " << left << " to " << right;
    }
    // The text's box rests on the anchor; the ink starts a descent above.
    EXPECT_GE(bottom, ay - 9);
    EXPECT_LE(bottom, ay);
    EXPECT_GE(top, ay - 24);
  });
  return drawn;
}

// The city names over Europe, collected by the "ppl" layer (group 0, four
// labels) on the frame's leaf tiles and drawn by the point labeler, held
// against Natural Earth's cities: what was offered, where each name stands
// and the colour of its glyphs. The checks are properties of the result,
// not a second run of the collection.
TEST(AppLayersRender, CityNamesOverEuropeAreTheBestVisibleCitiesInPaleGreenAtTheirPlaces) {
  const std::vector<City> cities = ReadCities();
  ASSERT_EQ(cities.size(), 243u);
  Start(kEurope, "ppl");
  Planet* planet = global::active_planet;
  const Quillmoor* client = global::active_quillmoor;
  ASSERT_NE(planet, nullptr);
  ASSERT_NE(client, nullptr);
  // The offers go through a recorder on their way to the planet's labeler.
  IPointLabeler* labeler = planet->m_pointlabeler;
  layertest::OfferRecorder offers(labeler);
  VectorLayer::LayerMgr& mgr = VectorLayer::LayerMgr::Get();
  planet->m_pointlabeler = &offers;
  mgr.Initialize(&offers, planet->m_hingedlabeler);
  const rendertest::Frame frame = Settle();
  ASSERT_EQ(mgr.points.enabled().size(), 1u);
  const VectorLayer::Layer& ppl = *mgr.points.enabled().front();
  std::vector<const base::Node*> leaves;
  LeafTiles(&planet->m_root, planet->m_leaf_count, leaves);
  const unsigned limit = 4, share = limit / planet->m_leaf_count + 1;

  // What the last frame offered: at most four, forced, each a city of the
  // shapefile under its name, visible, in a leaf tile within its share.
  const std::vector<layertest::OfferRecorder::PointOffer> offered = offers.last_frame;
  EXPECT_GE(offered.size(), 3u);
  EXPECT_LE(offered.size(), size_t(limit));
  std::map<const base::Node*, unsigned> per_tile;
  std::map<const IFeature*, const City*> city_of;
  uint32_t worst = 0;
  for (const auto& o : offered) {
    const Vector2<double> place = LonLat(o.label.position);
    const City* city = CityAt(cities, place);
    ASSERT_NE(city, nullptr) << "an offer at " << place.x << ", " << place.y << " is no city of the shapefile";
    SCOPED_TRACE(city->name);
    city_of[o.label.feature] = city;
    EXPECT_EQ(LabelOf(o.label.feature), city->name);
    EXPECT_TRUE(o.force);
    EXPECT_EQ(o.label.key1, 0u);
    EXPECT_EQ(o.label.key2, o.label.feature->GetRank());
    Vector2<double> pixel;
    EXPECT_TRUE(Visible(*client, city->place, 0, pixel));
    const base::Node* tile = TileHolding(leaves, city->place);
    ASSERT_NE(tile, nullptr) << "in none of the frame's leaf tiles";
    EXPECT_LE(++per_tile[tile], share);
    worst = std::max(worst, o.label.key2);
  }
  // No city left out that was visible, better ranked than an offered one
  // and in a leaf tile short of its share. The margin keeps out cities on
  // the frame's edge, where the camera's rounding decides.
  ASSERT_NE(ppl.root, nullptr);
  unsigned seen = 0;
  for (const VectorLayer::FeatureRef& span : ppl.root->m_spans) {
    if (!span.feature || city_of.count(span.feature)) continue;
    const Vector2<double> place = ppl.root->m_vertices[span.first];
    Vector2<double> pixel;
    if (!Visible(*client, place, 3, pixel)) continue;
    ++seen;
    const base::Node* tile = TileHolding(leaves, place);
    if (!tile || per_tile[tile] >= share) continue;
    EXPECT_TRUE(offered.size() == limit && span.feature->GetRank() > worst)
        << LabelOf(span.feature) << " (rank " << span.feature->GetRank() << ") was left out of a leaf tile holding "
        << per_tile[tile] << " of " << share;
  }
  EXPECT_GT(seen, 5u) << "visible cities not offered";

  // Each name drawn stands centred above its city's pixel, in pale green.
  EXPECT_GE(ExpectNamesAboveTheirCities(frame, *client, labeler, cities), 3u);
  planet->m_pointlabeler = labeler;
  mgr.Initialize(labeler, planet->m_hingedlabeler);
  qmGlobeStop();
}

// City names near the limb, from 20,000 km: Kolkata's and Rio de Janeiro's
// run from their anchors across ground that lies nearer the eye than the
// anchor itself; the globe must not cut them.
TEST(AppLayersRender, CityNamesNearTheLimbAreDrawnWhole) {
  const std::vector<City> cities = ReadCities();
  Start(kWholeEarth, "ppl");
  const rendertest::Frame frame = Settle();
  ASSERT_NE(global::active_planet, nullptr);
  ASSERT_NE(global::active_quillmoor, nullptr);
  EXPECT_EQ(ExpectNamesAboveTheirCities(frame, *global::active_quillmoor, global::active_planet->m_pointlabeler, cities),
            4u);
  qmGlobeStop();
}

}  // namespace
