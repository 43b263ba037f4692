// The search record's result list (the k nearest, unique mode, feature
// references) and the two search classes as a script reaches them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "framework/core/api/builtins.h"
#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/test/file.fixtures.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/scripting/layer.api.h"
#include "quillmoor/layer/search/data.search.h"
#include "quillmoor/layer/search/search.api.h"
#include "quillmoor/layer/vector.layer.h"
#include "quillmoor/localserver/test/api.caller.h"

using namespace VectorLayer;

namespace {

class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    qmInit();
    VectorLayer::Initialize();
    for (uint8_t i = 0; i < 8; ++i) {
      QMID id{};
      id.bytes[0] = uint8_t(i + 1);
      features.push_back(layer.AddFeature(id));
      ASSERT_NE(features.back(), nullptr);
      ASSERT_EQ(features.back()->retainCount(), 1);  // the layer's map
    }
  }
  void TearDown() override { layer.Release(); }

  static SearchResult Hit(double d, IFeature* f, uint32_t vertex = 0) {
    SearchResult r;
    r.distance = d;
    r.feature = f;
    r.vertex = vertex;
    return r;
  }
  // The feature index of each kept result, or -1 for none.
  std::vector<int> Kept(const DataSearch& s) {
    std::vector<int> out;
    for (const SearchResult& r : s.results) {
      auto it = std::find(features.begin(), features.end(), r.feature);
      out.push_back(it == features.end() ? -1 : int(it - features.begin()));
    }
    return out;
  }
  void ExpectBaseline() {
    for (Feature* f : features) EXPECT_EQ(f->retainCount(), 1);
  }

  Layer layer;
  std::vector<Feature*> features;
};

// With any limit the list ends up with exactly the k nearest candidates, in
// distance order, whatever order they came in; the maximum distance shrinks
// only once the list is full.
TEST_F(Search, KeepsTheExactKNearestInAnyOrder) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> distance(0.0, 1.0);
  for (unsigned limit : {1u, 3u, 5u}) {
    for (int round = 0; round < 50; ++round) {
      DataSearch s;
      s.setsize(limit);
      s.max_distance = 0.5;
      std::vector<double> candidates;
      for (int i = 0; i < 20; ++i) candidates.push_back(distance(random));
      for (double d : candidates) {
        if (s.Accepts(d)) s.insert(Hit(d, features[0]));
      }
      std::vector<double> want;
      for (double d : candidates) {
        if (d < 0.5) want.push_back(d);
      }
      std::sort(want.begin(), want.end());
      if (want.size() > limit) want.resize(limit);
      std::vector<double> got;
      for (const SearchResult& r : s.results) got.push_back(r.distance);
      ASSERT_EQ(got, want) << "limit " << limit << " round " << round;
      EXPECT_EQ(s.max_distance, want.size() == limit ? want.back() : 0.5);
    }
  }
  ExpectBaseline();
}

// Unique mode: one result per feature, replaced only by a strictly nearer
// hit; results without a feature count as one feature. Equal distances go
// before the old ones in the plain mode and after them in unique mode.
TEST_F(Search, UniqueModeAndTies) {
  const struct Case {
    const char* what;
    bool unique;
    unsigned limit;
    std::vector<std::pair<double, int>> hits;  // distance, feature (-1: none)
    std::vector<int> kept;
    std::vector<double> distances;
  } cases[] = {
      {"nearer hit replaces", true, 5, {{0.3, 0}, {0.2, 1}, {0.1, 0}}, {0, 1}, {0.1, 0.2}},
      {"equal hit is dropped", true, 5, {{0.2, 0}, {0.2, 0}}, {0}, {0.2}},
      {"farther hit is dropped", true, 5, {{0.2, 0}, {0.1, 1}, {0.4, 0}}, {1, 0}, {0.1, 0.2}},
      {"no feature counts as one", true, 5, {{0.3, -1}, {0.2, -1}, {0.4, -1}}, {-1}, {0.2}},
      {"replacing fills the hole", true, 3, {{0.1, 1}, {0.2, 2}, {0.3, 0}, {0.15, 0}}, {1, 0, 2}, {0.1, 0.15, 0.2}},
      {"plain mode keeps both", false, 5, {{0.3, 0}, {0.1, 0}}, {0, 0}, {0.1, 0.3}},
      {"plain tie goes first", false, 5, {{0.2, 0}, {0.2, 1}}, {1, 0}, {0.2, 0.2}},
      {"unique tie goes last", true, 5, {{0.2, 0}, {0.2, 1}}, {0, 1}, {0.2, 0.2}},
      {"limit 0 keeps nothing", false, 0, {{0.2, 0}}, {}, {}},
  };
  for (const Case& c : cases) {
    DataSearch s;
    s.setsize(c.limit);
    s.max_distance = 1;
    if (c.unique) s.flags |= DataSearch::kUnique;
    for (auto [d, f] : c.hits) s.insert(Hit(d, f < 0 ? nullptr : features[size_t(f)]));
    EXPECT_EQ(Kept(s), c.kept) << c.what;
    std::vector<double> got;
    for (const SearchResult& r : s.results) got.push_back(r.distance);
    EXPECT_EQ(got, c.distances) << c.what;
    if (c.limit == 0) {
      EXPECT_EQ(s.max_distance, 1.0) << c.what;
    }
    for (size_t i = 0; i < features.size(); ++i) {
      const long held = std::count(c.kept.begin(), c.kept.end(), int(i));
      EXPECT_EQ(features[i]->retainCount(), 1 + held) << c.what << " feature " << i;
    }
  }
  ExpectBaseline();
}

// Every way a result leaves the list gives its feature reference back:
// eviction, clear, a new limit and the record's end.
TEST_F(Search, ResultsGiveTheirReferencesBack) {
  auto* s = new DataSearch();
  s->setsize(2);
  s->max_distance = 1;
  s->insert(Hit(0.5, features[0]));
  s->insert(Hit(0.4, features[1]));
  s->insert(Hit(0.3, features[2]));  // evicts features[0]
  EXPECT_EQ(features[0]->retainCount(), 1);
  EXPECT_EQ(features[2]->retainCount(), 2);
  s->setsize(2);  // the same limit changes nothing
  EXPECT_EQ(s->count(), 2u);
  s->setsize(3);
  EXPECT_EQ(s->count(), 0u);
  ExpectBaseline();
  s->insert(Hit(0.1, features[3]));
  s->clear();
  ExpectBaseline();
  s->insert(Hit(0.1, features[4]));
  delete s;
  ExpectBaseline();
}

class SearchClass : public Search {
 protected:
  void SetUp() override {
    Search::SetUp();
    cls = api.ClassId("qmFeatureSearch");
    ASSERT_NE(cls, 0u);
    handle = api.Make(cls);
    ASSERT_NE(handle, 0u);
    qmSend(api.ctx(), api.ctx(), QM_CONTEXT_RETAIN, "@", handle);  // past the pool's flush
  }
  DataSearch* Record() {
    return static_cast<qmFeatureSearch*>(APIManager::objectForHandle(handle))->search();
  }
  void Flush() { qmSend(api.ctx(), api.ctx(), QM_CONTEXT_FLUSH_AUTORELEASE_POOL, ""); }
  std::vector<double> Vector(qmHandle v) {
    std::vector<double> out;
    for (unsigned a = 1; a <= 4; ++a) out.push_back(qmGetf(api.ctx(), v, a));
    return out;
  }

  apitest::Caller api;
  unsigned cls = 0;
  qmHandle handle = 0;
};

// Before "create" the methods find no record and do nothing; "create" makes
// one with limit 1 that finds only exact points until a radius is set.
TEST_F(SearchClass, SettersInTheRecordsUnits) {
  EXPECT_TRUE(api.Call(handle, cls, "setRadius", "f", 1000.0));
  ASSERT_TRUE(api.Call(handle, cls, "getResults", ""));
  qmHandle empty = api.Object();
  EXPECT_EQ(api.Numbers(empty).size(), 0u);
  EXPECT_EQ(Record(), nullptr);

  ASSERT_TRUE(api.Call(handle, cls, "create", ""));
  ASSERT_NE(Record(), nullptr);
  EXPECT_EQ(Record()->limit, 1u);
  EXPECT_EQ(Record()->max_distance, 0.0);

  ASSERT_TRUE(api.Call(handle, cls, "setLocation", "ff", 190.0, 95.0));
  EXPECT_DOUBLE_EQ(Record()->location.x, -170.0 * M_PI / 180);
  EXPECT_DOUBLE_EQ(Record()->location.y, -85.0 * M_PI / 180);
  ASSERT_TRUE(api.Call(handle, cls, "setRectangle", "ff", 2 * 6372795.0, 4 * 6372795.0));
  EXPECT_EQ(Record()->flags, DataSearch::kRectangle);
  EXPECT_DOUBLE_EQ(Record()->max_distance, 5.0);
  ASSERT_TRUE(api.Call(handle, cls, "setRadius", "f", 6372795.0));
  EXPECT_EQ(Record()->max_distance, 1.0);
  EXPECT_EQ(Record()->flags, 0u);

  const struct {
    const char* method;
    uint8_t bit;
  } flags[] = {{"setUnique", DataSearch::kUnique},
               {"setSearchVisible", DataSearch::kVisible},
               {"setSearchLoaded", DataSearch::kLoaded},
               {"setSearchRoot", DataSearch::kRoot}};
  for (const auto& f : flags) {
    ASSERT_TRUE(api.Call(handle, cls, f.method, "u", 3u));  // bit 0 counts
    EXPECT_EQ(Record()->flags, f.bit) << f.method;
    ASSERT_TRUE(api.Call(handle, cls, f.method, "u", 2u));
    EXPECT_EQ(Record()->flags, 0u) << f.method;
  }

  // A huge limit would only allocate: it is cut with one warning.
  filetest::CaptureLog();
  ASSERT_TRUE(api.Call(handle, cls, "setLimit", "u", 0xffffffffu));
  EXPECT_EQ(Record()->limit, DataSearch::kMaxLimit);
  EXPECT_TRUE(filetest::LoggedContaining("keeping 65536"));
}

// "getResults" copies the hits into new "qmSearchResult"s in metres and
// degrees, each holding its own feature reference; the counts are back at
// their baseline after the pool drains, a second "create" and the search
// object's end.
TEST_F(SearchClass, ResultsInScriptUnitsAndReferencesBalance) {
  ASSERT_TRUE(api.Call(handle, cls, "create", ""));
  ASSERT_TRUE(api.Call(handle, cls, "setLimit", "u", 4u));
  ASSERT_TRUE(api.Call(handle, cls, "setLocation", "ff", 10.0, 20.0));
  SearchResult hit = Hit(0.25, features[1], 7);
  hit.point = Vector2<double>(M_PI / 2, -M_PI / 4);
  Record()->insert(hit);
  Record()->insert(Hit(0.5, nullptr));

  ASSERT_TRUE(api.Call(handle, cls, "getResults", ""));
  const qmHandle array = api.Object();
  const unsigned array_cls = api.ClassId("qmArray");
  ASSERT_TRUE(api.Call(array, array_cls, "count", ""));
  ASSERT_EQ(api.Integer(), 2u);
  ASSERT_TRUE(api.Call(array, array_cls, "itemAt", "u", 0u));
  const qmHandle first = api.Object();
  const unsigned result_cls = api.ClassId("qmSearchResult");
  EXPECT_EQ(features[1]->retainCount(), 3);  // layer, record, result

  ASSERT_TRUE(api.Call(first, result_cls, "getDistance", ""));
  EXPECT_DOUBLE_EQ(api.Float(), 0.5 * 6372795.0);
  ASSERT_TRUE(api.Call(first, result_cls, "getVertexIndex", ""));
  EXPECT_EQ(api.Integer(), 7u);
  ASSERT_TRUE(api.Call(first, result_cls, "getNearestPoint", ""));
  EXPECT_EQ(Vector(api.Object()), (std::vector<double>{90, -45, 0, 0}));
  ASSERT_TRUE(api.Call(first, result_cls, "getSearchPoint", ""));
  std::vector<double> at = Vector(api.Object());
  EXPECT_NEAR(at[0], 10, 1e-12);
  EXPECT_NEAR(at[1], 20, 1e-12);
  ASSERT_TRUE(api.Call(first, result_cls, "getFeature", ""));
  EXPECT_EQ(APIManager::objectForHandle(api.Object()), features[1]);
  ASSERT_TRUE(api.Call(first, result_cls, "getLayer", ""));
  qmDataLayer* bound = static_cast<qmDataLayer*>(APIManager::objectForHandle(api.Object()));
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound->m_layer, &layer);

  // The record empties while the script still holds the result: the
  // result's reference keeps the feature.
  ASSERT_TRUE(api.Call(handle, cls, "clear", ""));
  EXPECT_EQ(features[1]->retainCount(), 3);  // layer, result, the pool's
  Flush();  // the array and its results go
  ExpectBaseline();

  Record()->insert(Hit(0.1, features[2]));
  ASSERT_TRUE(api.Call(handle, cls, "create", ""));  // the old record goes
  ExpectBaseline();
  EXPECT_EQ(Record()->count(), 0u);
  Record()->insert(Hit(0.1, features[3]));
  EXPECT_EQ(features[3]->retainCount(), 2);
  Flush();
  qmSend(api.ctx(), api.ctx(), QM_CONTEXT_RELEASE, "@", handle);
  ExpectBaseline();
}

}  // namespace
