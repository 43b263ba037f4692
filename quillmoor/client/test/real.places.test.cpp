// The point labeler over real places no one here made: the zones of tzdata's
// table and Natural Earth's capitals, labelled with their names, under a pan
// across Europe and under seeded random cameras. In every frame the placed
// labels do not overlap, none is placed twice, and every dropped candidate
// overlaps one placed before it in key order (the placement is greedy and
// maximal).
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <random>

#include "framework/core/shape/shapefile.h"
#include "framework/generic/math/polar.h"
#include "quillmoor/client/labeler/point.labeler.h"
#include "quillmoor/client/test/labels.fixture.h"
#include "tools/worldbuilder/zone.table.h"

namespace {

using VectorLayer::Feature;

const Vector2<int> kSize(320, 460);
const char* const kCities = "/usr/lib/python3/dist-packages/geopandas/datasets/naturalearth_cities/naturalearth_cities.shp";

struct Place {
  Feature* feature;
  Vector3<double> anchor;
  AABR<float> rect;  // the label's rectangle about its anchor, pixels
};

bool Overlap(const AABR<float>& a, const AABR<float>& b) {
  return !(a.min.x >= b.max.x || b.min.x >= a.max.x || a.min.y >= b.max.y || b.min.y >= a.max.y);
}

class RealPlaces : public labeltest::Labels {
 protected:
  void SetUp() override {
    Labels::SetUp();
    std::vector<world::ZonePlace> zones;
    std::string error;
    ASSERT_TRUE(world::ReadZoneTableFile(QM_ZONE_TABLE, zones, error)) << error;
    ASSERT_EQ(zones.size(), 312u);
    core::ShapeFile cities;
    ASSERT_TRUE(cities.Open(kCities, true)) << kCities << " (python3-geopandas)";
    const core::Shape shape = cities.Read(0, cities.Count());
    ASSERT_EQ(shape.groups.size(), 243u);
    const double k = 0.017453292519943295;
    polar_to_carthesian<double> ground;
    for (size_t i = 0; i < shape.groups.size(); ++i) {
      const Vector2<double>& p = shape.points[shape.rings[shape.groups[i].first].first];
      Add(shape.data.Get("name", static_cast<unsigned>(i)), ground(p.x * k, p.y * k, 1.0));
    }
    for (const world::ZonePlace& z : zones) Add(z.name, ground(z.longitude * k, z.latitude * k, 1.0));
  }
  void Add(const std::string& name, const Vector3<double>& anchor) {
    Feature* f = Make(static_cast<unsigned>(places.size()), name);
    ASSERT_TRUE(f->UpdateFeatureLabel()) << name;
    places.push_back(Place{f, anchor, f->GetFeatureLabel().get()->parts[0].style.rect});
  }

  // One frame: offers every place in key order (index), places them and
  // checks the frame. Answers which were placed.
  std::vector<bool> Frame(client::PointLabeler& labeler, const base::Camera& view) {
    labeler.SetCamera(view);
    std::vector<bool> candidate(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
      BasePointLabel l;
      l.key1 = static_cast<uint32_t>(i);
      l.feature = places[i].feature;
      l.position = places[i].anchor;
      candidate[i] = labeler.AddLabel(l, false);
    }
    labeler.ComputeNewLabels();
    labeler.UpdateCurrentLabels(1.0 / 30);
    // This frame's placed labels are the current ones fading in.
    std::vector<bool> placed(places.size());
    std::vector<AABR<float>> rects(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
      const Vector3<double> s = view.Project(Vector4<double>(places[i].anchor, 1));
      const float ax = float(kSize.x * (0.5 * float(s.x) + 0.5)), ay = float(kSize.y * (0.5 * float(s.y) + 0.5));
      const AABR<float>& r = places[i].rect;
      rects[i] = AABR<float>(r.min.x + ax, r.min.y + ay, r.max.x + ax, r.max.y + ay);
    }
    size_t placed_count = 0;
    for (const PointLabel* l : Placed(labeler)) {
      const size_t i = l->key1;
      EXPECT_FALSE(placed[i]) << "placed twice: " << i;
      EXPECT_TRUE(candidate[i]) << "placed without being a candidate: " << i;
      placed[i] = true;
      ++placed_count;
    }
    for (size_t i = 0; i < places.size(); ++i) {
      if (!candidate[i]) continue;
      bool hit_earlier = false;
      for (size_t j = 0; j < i && !hit_earlier; ++j) hit_earlier = placed[j] && Overlap(rects[i], rects[j]);
      if (placed[i]) {
        EXPECT_FALSE(hit_earlier) << "placed over an earlier label: " << i;
      } else {
        EXPECT_TRUE(hit_earlier) << "dropped though free: " << i;
      }
    }
    return placed;
  }

  // The current labels fading in: exactly the ones placed this frame.
  static std::vector<const PointLabel*> Placed(client::PointLabeler& labeler) {
    std::vector<const PointLabel*> out;
    labeler.ForEachCurrent([&](const PointLabel& l) {
      if (l.fade_rate > 0) out.push_back(&l);
    });
    return out;
  }

  std::vector<Place> places;
};

TEST_F(RealPlaces, PanAcrossEuropeAndRandomCameras) {
  client::PointLabeler labeler;
  labeler.SetWidgetSize(kSize);
  // 2,000 km up, from the Atlantic to the Black Sea.
  const double height = 1.0 + 2000e3 / 6372795.0;
  std::vector<bool> last;
  std::vector<int> toggles(places.size());
  size_t most_placed = 0;
  for (int frame = 0; frame < 300; ++frame) {
    base::Camera view = labeltest::LookingDown(-12 + 45.0 * frame / 299, 48, height, double(kSize.x) / kSize.y);
    const std::vector<bool> placed = Frame(labeler, view);
    size_t n = 0;
    for (size_t i = 0; i < placed.size(); ++i) {
      n += placed[i];
      if (!last.empty() && placed[i] != last[i]) ++toggles[i];
    }
    most_placed = std::max(most_placed, n);
    last = placed;
    if (HasFailure()) return;
  }
  EXPECT_GT(most_placed, 5u);
  int most = 0, total = 0, toggling = 0;
  for (int t : toggles) {
    most = std::max(most, t);
    total += t;
    toggling += t > 0;
  }
  std::printf("pan: at most %zu labels placed in a frame; %d labels toggled, %d toggles in all, at most %d for one\n",
              most_placed, toggling, total, most);
  std::mt19937 random(555);
  std::uniform_real_distribution<double> lon(-180, 180), lat(-80, 80), distance(1.15, 3.0), turn(-180, 180);
  for (int frame = 0; frame < 200; ++frame) {
    base::Camera view;
    view.Setup(lon(random), lat(random), distance(random), turn(random), -90, 0, 60, double(kSize.x) / kSize.y, 0,
               0, 0.01, std::numeric_limits<double>::infinity());
    Frame(labeler, view);
    if (HasFailure()) return;
  }
}

}  // namespace
