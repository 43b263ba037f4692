// In-memory layers ("*"): vertex editing of the root's spans (positions,
// the region check, later spans kept contiguous, simplification), and the
// searches of the three kinds over script-built layers against brute-force
// scans written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/global.h"
#include "framework/core/test/test.peer.h"
#include "framework/core/util/uuid.h"
#include "quillmoor/base/base.h"
#include "quillmoor/base/scripting/vertex.array.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/layer.load.queue.h"
#include "quillmoor/layer/layer.mgr.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/scripting/layer.api.h"
#include "quillmoor/layer/search/data.search.h"
#include "quillmoor/layer/search/search.api.h"
#include "quillmoor/layer/vector.layer.h"
#include "quillmoor/localserver/test/api.caller.h"
#include "quillmoor/localserver/test/tile.fixture.h"

using namespace VectorLayer;
typedef Vector2<double> P;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const char* const kNaturalEarth = "/usr/lib/python3/dist-packages/geopandas/datasets";

class InMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    qmInit();
    qmInitCore();
    base::Initialize();
    VectorLayer::Initialize();
    global::layer_mgr = &LayerMgr::Get();
  }
  qmHandle Make(unsigned cls) {
    const qmHandle h = api.Make(cls);
    qmSend(api.ctx(), api.ctx(), QM_CONTEXT_RETAIN, "@", h);
    return h;
  }
  // A created layer of the class bound to "*".
  qmHandle Layer(const char* kind) {
    cls = api.ClassId(kind);
    const qmHandle h = Make(cls);
    EXPECT_TRUE(api.Call(h, cls, "create", ""));
    EXPECT_TRUE(api.Call(h, cls, "setURL", "*", "*"));
    return h;
  }
  LayerNode* Root(qmHandle h) {
    VectorLayer::Layer* l = static_cast<qmDataLayer*>(APIManager::objectForHandle(h))->m_layer;
    l->Init();
    return l->root;
  }
  qmHandle Uuid(unsigned n) {
    const qmHandle h = Make(api.ClassId("qmUUID"));
    QMID& id = static_cast<core::qmUUID*>(APIManager::objectForHandle(h))->id;
    id.bytes[0] = uint8_t(n);
    id.bytes[1] = uint8_t(n >> 8);
    id.bytes[2] = 1;
    return h;
  }
  // A span of a new feature `n` holding the points (radians).
  unsigned AddSpan(qmHandle layer, unsigned n, const std::vector<P>& points) {
    const qmHandle id = Uuid(n);
    EXPECT_TRUE(api.Call(layer, cls, "addFeature", "@", id));
    EXPECT_TRUE(api.Call(layer, cls, "addFeatureRef", "@", id));
    const unsigned span = api.Integer();
    const qmHandle array = Make(api.ClassId("qmVertexArray"));
    static_cast<qmVertexArray*>(APIManager::objectForHandle(array))->points.assign(points.begin(), points.end());
    EXPECT_TRUE(api.Call(layer, cls, "insertVertices", "uu@", span, 0u, array));
    return span;
  }
  qmHandle Search(double lon_deg, double lat_deg, unsigned limit, double radius_m, bool root) {
    const unsigned scls = api.ClassId("qmFeatureSearch");
    const qmHandle s = Make(scls);
    EXPECT_TRUE(api.Call(s, scls, "create", ""));
    EXPECT_TRUE(api.Call(s, scls, "setLimit", "u", limit));
    EXPECT_TRUE(api.Call(s, scls, "setLocation", "ff", lon_deg, lat_deg));
    EXPECT_TRUE(api.Call(s, scls, "setRadius", "f", radius_m));
    EXPECT_TRUE(api.Call(s, scls, "setSearchRoot", "u", root ? 1u : 0u));
    return s;
  }
  DataSearch& Record(qmHandle s) { return *static_cast<qmFeatureSearch*>(APIManager::objectForHandle(s))->search(); }
  void Release(qmHandle h) { qmSend(api.ctx(), api.ctx(), QM_CONTEXT_RELEASE, "@", h); }

  apitest::Caller api;
  unsigned cls = 0;
};

// Position resolution for get, insert and remove, on spans of 3 and 0
// vertices, with the span after them checked to stay contiguous.
TEST_F(InMemory, PositionsResolveFromEitherEnd) {
  const qmHandle layer = Layer("qmLineLayer");
  const std::vector<P> abc = {P(0.1, 0), P(0.2, 0), P(0.3, 0)};
  AddSpan(layer, 1, abc);
  LayerNode* root = Root(layer);
  const P q(0.5, 0.5);
  const struct Case {
    const char* what;
    int op;  // 0 get, 1 insert, 2 remove
    int position;
    int answer;  // the node's answer; for get, the index of the vertex or -1
    std::vector<P> after;
  } cases[] = {
      {"get 0", 0, 0, 0, abc},
      {"get -1 is the last", 0, -1, 2, abc},
      {"get -3 is the first", 0, -3, 0, abc},
      {"get 3 is past the end", 0, 3, -1, abc},
      {"get -4 is before the start", 0, -4, -1, abc},
      {"insert 0 puts it first", 1, 0, 0, {q, abc[0], abc[1], abc[2]}},
      {"insert 3 appends", 1, 3, 3, {abc[0], abc[1], abc[2], q}},
      {"insert -1 appends", 1, -1, 3, {abc[0], abc[1], abc[2], q}},
      {"insert -4 puts it first", 1, -4, 0, {q, abc[0], abc[1], abc[2]}},
      {"insert 4 is refused", 1, 4, -1, abc},
      {"insert -5 is refused", 1, -5, -1, abc},
      {"remove -1 drops the last", 2, -1, 2, {abc[0], abc[1]}},
      {"remove 0 drops the first", 2, 0, 0, {abc[1], abc[2]}},
      {"remove 3 is refused", 2, 3, -1, abc},
  };
  for (const Case& c : cases) {
    root->clear_vertices(0);
    root->insert_vertices(0, 0, abc.data(), abc.size());
    int answer = -1;
    if (c.op == 0) {
      const P v = root->get_vertex(0, c.position);
      if (!std::isnan(v.x)) answer = int(std::find(abc.begin(), abc.end(), v) - abc.begin());
    } else if (c.op == 1) {
      answer = root->insert_vertex(0, c.position, q);
    } else {
      answer = root->remove_vertex(0, c.position);
    }
    EXPECT_EQ(answer, c.answer) << c.what;
    qm::vector<P> got;
    root->get_vertices(got, 0);
    EXPECT_EQ(std::vector<P>(got.begin(), got.end()), c.after) << c.what;
  }

  // An empty span takes inserts at 0 and -1 and has no vertex 0.
  AddSpan(layer, 2, {});
  EXPECT_TRUE(std::isnan(root->get_vertex(1, 0).x));
  EXPECT_EQ(root->insert_vertex(1, -1, q), 3);
  EXPECT_EQ(root->insert_vertex(1, 0, P(0.4, 0.4)), 3);
  EXPECT_EQ(root->get_vertex(1, -1), q);
  // Removing from span 0 moves span 1's first and end, not its values.
  EXPECT_EQ(root->remove_vertex(0, 1), 1);
  EXPECT_EQ(root->m_spans[1].first, 2u);
  EXPECT_EQ(root->m_spans[1].end, 4u);
  EXPECT_EQ(root->get_vertex(1, 0), P(0.4, 0.4));
  EXPECT_EQ(root->get_vertex(1, 1), q);
  // "removeVertices" cuts a too large count at the span's end.
  EXPECT_EQ(root->remove_vertices(0, 0, 100), 0);
  EXPECT_EQ(root->get_vertex_count(0), 0);
  EXPECT_EQ(root->get_vertex_count(1), 2);
  EXPECT_EQ(root->m_spans[1].first, 0u);
  // No such span.
  EXPECT_EQ(root->get_vertex_count(2), -1);
  EXPECT_EQ(root->insert_vertex(2, 0, q), -1);
  EXPECT_EQ(root->remove_vertex(2, 0), -1);
}

// The region check of the single-point edits; the batch checks only that
// every point is finite; every accepted edit drops the children.
TEST_F(InMemory, RegionAndFiniteChecks) {
  const qmHandle layer = Layer("qmLineLayer");
  AddSpan(layer, 1, {P(0, 0)});
  LayerNode* root = Root(layer);
  const double pi = M_PI;
  const P outside(std::nextafter(pi, 4.0), 0);
  EXPECT_EQ(root->change_vertex(0, 0, outside), -1);
  EXPECT_EQ(root->insert_vertex(0, 0, outside), -1);
  EXPECT_EQ(root->change_vertex(0, 0, P(kNaN, 0)), -1);
  EXPECT_EQ(root->change_vertex(0, 0, P(pi, pi / 2)), 0);  // the bounds are in
  EXPECT_EQ(root->insert_vertices(0, -1, &outside, 1), 1);
  const P batch[] = {P(0, 0), P(kNaN, 0)};
  EXPECT_EQ(root->insert_vertices(0, 0, batch, 2), -1);
  EXPECT_EQ(root->get_vertex_count(0), 2);

  // Through the class: degrees in, radians kept, degrees out.
  ASSERT_TRUE(api.Call(layer, cls, "changeVertex", "uuff", 0u, 0u, 180.0, 90.0));
  EXPECT_EQ(root->get_vertex(0, 0), P(pi, pi / 2));
  ASSERT_TRUE(api.Call(layer, cls, "getVertex", "uu", 0u, 0u));
  const qmHandle v = api.Object();
  EXPECT_NEAR(qmGetf(api.ctx(), v, 1), 180, 1e-12);
  EXPECT_NEAR(qmGetf(api.ctx(), v, 2), 90, 1e-12);
  EXPECT_EQ(qmGetf(api.ctx(), v, 3), 0);
  EXPECT_EQ(qmGetf(api.ctx(), v, 4), 0);
  ASSERT_TRUE(api.Call(layer, cls, "getVertices", "u", 0u));
  auto* array = static_cast<qmVertexArray*>(APIManager::objectForHandle(api.Object()));
  ASSERT_EQ(array->points.size(), 2u);
  EXPECT_EQ(array->points[1], outside);

  // Children made by a split go with the next edit.
  root->m_children[0] = new LayerNode(root->m_layer, root);
  root->set_child_state(0, LayerNode::kFinal);
  ASSERT_TRUE(api.Call(layer, cls, "removeVertex", "uu", 0u, static_cast<unsigned>(-1)));
  EXPECT_EQ(root->m_children[0], nullptr);
  EXPECT_EQ(root->get_vertex_count(0), 1);
}

// Everything drawing made from the vertices goes with an edit: the 3D
// vertices are placed again for the new count (drawing would read past a
// shorter array), the line colours and the polygons' drape data are made
// again.
TEST_F(InMemory, EditsDropDerivedData) {
  servertest::NodeTree tree;  // the root tile the 3D vertices are placed in
  CurrentLoadQueue().root_tile = &tree.root;
  const qmHandle layer = Layer("qmLineLayer");
  AddSpan(layer, 1, {P(0, 0), P(0.1, 0)});
  LayerNode* root = Root(layer);
  ASSERT_EQ(root->m_owner, &tree.root);
  root->prepare3d(nullptr, false);
  root->prepare_cache();
  root->m_vertex_colours.assign(2, 0xffffffffu);
  root->m_prepared = true;
  ASSERT_EQ(root->m_vertices_3d.size(), 6u);
  ASSERT_EQ(root->m_line_labels.count(), 1u);
  ASSERT_TRUE(api.Call(layer, cls, "insertVertex", "uuff", 0u, 1u, 3.0, 10.0));  // a corner
  EXPECT_TRUE(root->m_vertices_3d.empty());
  EXPECT_TRUE(root->m_vertex_colours.empty());
  EXPECT_FALSE(root->m_prepared);
  EXPECT_EQ(root->m_line_labels.count(), 0u);  // they pointed into the 3D vertices
  root->prepare3d(nullptr, false);
  EXPECT_EQ(root->m_vertices_3d.size(), 9u);
  // Made again, into the new 3D vertices: the two segments of the line.
  root->prepare_cache();
  ASSERT_EQ(root->m_line_labels.count(), 2u);
  const float* begin = root->m_vertices_3d.data();
  for (const LineLabel& label : root->m_line_labels) {
    EXPECT_TRUE(label.first >= begin && label.second < begin + root->m_vertices_3d.size());
  }
  // A refused edit keeps them.
  ASSERT_TRUE(api.Call(layer, cls, "insertVertex", "uuff", 0u, 9u, 3.0, 0.0));
  EXPECT_EQ(root->m_vertices_3d.size(), 9u);
  static_cast<qmDataLayer*>(APIManager::objectForHandle(layer))->m_layer->Bind(nullptr);  // before the tile goes
  CurrentLoadQueue() = LoadQueue();
}

// The "visible" searches answer for the tile flags of the last frame: a
// root tile drawn as a leaf gives every polygon and its nearest segment; a
// root tile that was neither a leaf nor traversed gives nothing.
TEST_F(InMemory, VisibleSearchesReadTheLastFrame) {
  servertest::NodeTree tree;
  CurrentLoadQueue().root_tile = &tree.root;
  const qmHandle area = Layer("qmAreaLayer");
  AddSpan(area, 1, {P(0, 0), P(0.1, 0), P(0, 0.1), P(0, 0)});
  AddSpan(area, 2, {P(0.5, 0.5), P(0.6, 0.5), P(0.5, 0.6), P(0.5, 0.5)});
  const unsigned area_cls = cls;
  const qmHandle line = Layer("qmLineLayer");
  AddSpan(line, 3, {P(-0.2, 0), P(-0.2, 0.2)});
  ASSERT_EQ(Root(area)->m_owner, &tree.root);
  for (bool leaf : {true, false}) {
    tree.root.m_leaf = leaf;
    tree.root.m_traversed = 0;
    const qmHandle all = Search(0, 0, 5, 0, false);
    ASSERT_TRUE(api.Call(area, area_cls, "findAllVisible", "@", all));
    EXPECT_EQ(Record(all).count(), leaf ? 2u : 0u);
    const qmHandle near = Search(-0.1 * 180 / M_PI, 0.1 * 180 / M_PI, 1, 6372795.0, false);
    ASSERT_TRUE(api.Call(line, cls, "findNearestVisible", "@", near));
    ASSERT_EQ(Record(near).count(), leaf ? 1u : 0u);
    if (leaf) {
      EXPECT_NEAR(Record(near).results[0].distance, 0.01, 1e-12);
    }
    Release(all);
    Release(near);
  }
  for (qmHandle h : {area, line}) static_cast<qmDataLayer*>(APIManager::objectForHandle(h))->m_layer->Bind(nullptr);
  CurrentLoadQueue() = LoadQueue();
}

// Independent of the code under test: the distance from p to the polyline.
double ToPolyline(const P& p, const std::vector<P>& line) {
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 1; i < line.size(); ++i) {
    const P a = line[i - 1], b = line[i];
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    best = std::min(best, std::sqrt(ex * ex + ey * ey));
  }
  return best;
}

// Douglas-Peucker: a straight line keeps its ends, 2 vertices stay, a wiggly
// ring keeps its first and last vertex and stays within the tolerance; a
// negative or NaN tolerance changes nothing.
TEST_F(InMemory, SimplifyKeepsEndsAndTolerance) {
  const qmHandle layer = Layer("qmLineLayer");
  std::vector<P> straight;
  for (int i = 0; i <= 20; ++i) straight.push_back(P(0.01 * i, 0.005 * i));
  AddSpan(layer, 1, straight);
  AddSpan(layer, 2, {P(0, 0), P(0.1, 0.1)});
  std::vector<P> ring;
  std::mt19937 random(3);
  std::uniform_real_distribution<double> wiggle(-2e-3, 2e-3);
  for (int i = 0; i < 400; ++i) {
    const double a = 2 * M_PI * i / 400;
    ring.push_back(P(0.3 + 0.1 * std::cos(a) + wiggle(random), 0.2 + 0.08 * std::sin(a) + wiggle(random)));
  }
  ring.push_back(ring.front());
  AddSpan(layer, 3, ring);
  LayerNode* root = Root(layer);

  for (double bad : {-1.0, kNaN}) {
    ASSERT_TRUE(api.Call(layer, cls, "simplifyGeometry", "uf", 2u, bad));
    EXPECT_EQ(root->get_vertex_count(2), int(ring.size()));
  }
  ASSERT_TRUE(api.Call(layer, cls, "simplifyGeometry", "uf", 0u, 1.0));
  EXPECT_EQ(root->get_vertex_count(0), 2);
  EXPECT_EQ(root->get_vertex(0, 0), straight.front());
  EXPECT_EQ(root->get_vertex(0, 1), straight.back());
  ASSERT_TRUE(api.Call(layer, cls, "simplifyGeometry", "uf", 1u, 1e7));
  EXPECT_EQ(root->get_vertex_count(1), 2);

  const double metres = 10000, tolerance = metres / 6372795.0;
  ASSERT_TRUE(api.Call(layer, cls, "simplifyGeometry", "uf", 2u, metres));
  qm::vector<P> kept;
  root->get_vertices(kept, 2);
  EXPECT_LT(kept.size(), ring.size());
  EXPECT_GT(kept.size(), 8u);
  EXPECT_EQ(kept.front(), ring.front());
  EXPECT_EQ(kept.back(), ring.back());
  const std::vector<P> simplified(kept.begin(), kept.end());
  for (const P& p : ring) EXPECT_LE(ToPolyline(p, simplified), tolerance * 1.000001);
  // The spans stay contiguous over the whole array.
  EXPECT_EQ(root->m_spans[2].first, 4u);
  EXPECT_EQ(root->m_spans[2].end, root->m_vertices.size());
}

// The world's real borders: every ring of the countries (India's among
// them) inserted in radians and simplified at 10 km keeps exactly the
// vertices shapely's Douglas-Peucker keeps of it as an open line, its first
// and last among them, and stays within 10 km of the original everywhere.
TEST_F(InMemory, SimplifyRealBordersAsShapelyDoes) {
  const std::string countries = std::string(kNaturalEarth) + "/naturalearth_lowres/naturalearth_lowres.shp";
  ASSERT_TRUE(test::RequirePeerFile(countries, "python3-geopandas"));
  const std::string python = test::RequirePython("shapefile shapely");
  ASSERT_FALSE(python.empty());
  const double metres = 10000, tolerance = metres * (1.0 / 6372795.0);
  char number[32];
  std::snprintf(number, sizeof number, "%.17g", tolerance);
  int status = 0;
  const std::string text = test::RunPeer(
      python + " " + QM_LAYER_TEST_DIR + "/simplify.oracle.py " + kNaturalEarth + " " + number, status);
  ASSERT_EQ(status, 0) << text.substr(0, 2000);

  const qmHandle layer = Layer("qmLineLayer");
  std::istringstream lines(text);
  std::string line;
  auto points = [](std::istringstream& in) {
    size_t n = 0;
    in >> n;
    std::vector<P> out(n);
    for (P& p : out) in >> p.x >> p.y;
    return out;
  };
  std::vector<std::string> names;
  std::vector<std::vector<P>> rings, wanted;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string tag, name;
    in >> tag >> name;
    ASSERT_EQ(tag, "ring") << line.substr(0, 200);
    names.push_back(name);
    rings.push_back(points(in));
    wanted.push_back(points(in));
    ASSERT_FALSE(in.fail()) << name;
    AddSpan(layer, unsigned(rings.size()), rings.back());
  }
  ASSERT_EQ(rings.size(), 288u);  // 177 countries, some with islands, one hole
  ASSERT_NE(std::find(names.begin(), names.end(), "India"), names.end());
  LayerNode* root = Root(layer);
  size_t dropped = 0;
  for (unsigned span = 0; span < rings.size(); ++span) {
    ASSERT_TRUE(api.Call(layer, cls, "simplifyGeometry", "uf", span, metres));
    qm::vector<P> kept;
    root->get_vertices(kept, span);
    const std::vector<P> got(kept.begin(), kept.end());
    EXPECT_EQ(got, wanted[span]) << names[span];
    ASSERT_GE(got.size(), 2u) << names[span];
    EXPECT_EQ(got.front(), rings[span].front()) << names[span];
    EXPECT_EQ(got.back(), rings[span].back()) << names[span];
    for (const P& p : rings[span]) EXPECT_LE(ToPolyline(p, got), tolerance * 1.000001) << names[span];
    dropped += rings[span].size() - got.size();
  }
  EXPECT_GT(dropped, 1000u);
  EXPECT_EQ(root->m_spans.back().end, root->m_vertices.size());
}

// The k nearest points of an in-memory point layer (root flag) at random
// places, against a scan in the same measure: squared longitude/latitude
// differences in radians.
TEST_F(InMemory, PointSearchFindsTheKNearest) {
  const qmHandle layer = Layer("qmPointLayer");
  std::mt19937 random(11);
  std::uniform_real_distribution<double> lon(-M_PI, M_PI), lat(-M_PI / 2, M_PI / 2);
  std::vector<P> points;
  for (unsigned i = 0; i < 120; ++i) {
    points.push_back(P(lon(random), lat(random)));
    AddSpan(layer, i + 1, {points.back()});
  }
  LayerNode* root = Root(layer);
  for (int round = 0; round < 40; ++round) {
    const P at(lon(random), lat(random));
    for (unsigned limit : {1u, 3u, 5u}) {
      for (double radius : {500e3, 5000e3}) {
        const qmHandle s = Search(at.x * 180 / M_PI, at.y * 180 / M_PI, limit, radius, true);
        const P stored = Record(s).location;
        ASSERT_TRUE(api.Call(layer, cls, "findNearest", "@", s));
        const double r = radius * (1.0 / 6372795.0);
        std::vector<std::pair<double, unsigned>> want;
        for (unsigned i = 0; i < points.size(); ++i) {
          const double d = (points[i].x - stored.x) * (points[i].x - stored.x) +
                           (points[i].y - stored.y) * (points[i].y - stored.y);
          if (d < r * r) want.push_back({d, i});
        }
        std::sort(want.begin(), want.end());
        if (want.size() > limit) want.resize(limit);
        const DataSearch& got = Record(s);
        ASSERT_EQ(got.count(), want.size()) << "round " << round << " limit " << limit;
        for (size_t k = 0; k < want.size(); ++k) {
          EXPECT_EQ(got.results[k].distance, want[k].first);
          EXPECT_EQ(got.results[k].feature, root->m_spans[want[k].second].feature);
        }
        Release(s);
      }
    }
  }
  // Without the root flag an in-memory root (no tile) yields nothing.
  const qmHandle s = Search(points[0].x * 180 / M_PI, points[0].y * 180 / M_PI, 1, 1e6, false);
  ASSERT_TRUE(api.Call(layer, cls, "findNearest", "@", s));
  EXPECT_EQ(Record(s).count(), 0u);
}

// The nearest segment of an in-memory line layer against a point-to-segment
// scan written here; the nearest point lies on that segment.
TEST_F(InMemory, LineSearchFindsTheNearestSegment) {
  const qmHandle layer = Layer("qmLineLayer");
  std::mt19937 random(5);
  std::uniform_real_distribution<double> lon(-1, 1), lat(-0.7, 0.7), step(-0.05, 0.05);
  std::vector<std::vector<P>> lines;
  for (unsigned i = 0; i < 30; ++i) {
    std::vector<P> line = {P(lon(random), lat(random))};
    for (int k = 0; k < 10; ++k) line.push_back(P(line.back().x + step(random), line.back().y + step(random)));
    lines.push_back(line);
    AddSpan(layer, i + 1, line);
  }
  LayerNode* root = Root(layer);
  for (int round = 0; round < 50; ++round) {
    const P at(lon(random), lat(random));
    const qmHandle s = Search(at.x * 180 / M_PI, at.y * 180 / M_PI, 1, 6372795.0, false);
    const P stored = Record(s).location;
    ASSERT_TRUE(api.Call(layer, cls, "findNearest", "@", s));
    double best = std::numeric_limits<double>::infinity();
    unsigned best_line = 0;
    for (unsigned i = 0; i < lines.size(); ++i) {
      const double d = ToPolyline(stored, lines[i]);
      if (d < best) best = d, best_line = i;
    }
    const DataSearch& got = Record(s);
    ASSERT_EQ(got.count(), 1u) << round;
    EXPECT_EQ(got.results[0].feature, root->m_spans[best_line].feature) << round;
    EXPECT_NEAR(got.results[0].distance, best * best, 1e-12) << round;
    const P n = got.results[0].point;
    EXPECT_NEAR(std::hypot(n.x - stored.x, n.y - stored.y), best, 1e-9);
    Release(s);
  }
}

// Odd-even over the rings: a point in a hole is outside; a point in the
// outer ring only is inside; results name the first ring's feature.
TEST_F(InMemory, AreaSearchHonoursHoles) {
  const qmHandle layer = Layer("qmAreaLayer");
  const qmHandle id = Uuid(1);
  ASSERT_TRUE(api.Call(layer, cls, "addFeature", "@", id));
  const std::vector<P> outer = {P(0, 0), P(0.4, 0), P(0.4, 0.4), P(0, 0.4), P(0, 0)};
  const std::vector<P> hole = {P(0.1, 0.1), P(0.3, 0.1), P(0.3, 0.3), P(0.1, 0.3), P(0.1, 0.1)};
  for (const auto& ring : {outer, hole}) {
    ASSERT_TRUE(api.Call(layer, cls, "addFeatureRef", "@", id));
    const unsigned span = api.Integer();
    const qmHandle array = Make(api.ClassId("qmVertexArray"));
    static_cast<qmVertexArray*>(APIManager::objectForHandle(array))->points.assign(ring.begin(), ring.end());
    ASSERT_TRUE(api.Call(layer, cls, "insertVertices", "uu@", span, 0u, array));
  }
  AddSpan(layer, 2, {P(-0.5, -0.5), P(-0.3, -0.5), P(-0.3, -0.3), P(-0.5, -0.5)});
  LayerNode* root = Root(layer);
  ASSERT_EQ(root->m_polygons.size(), 2u);
  const struct {
    P at;
    int feature_span;  // -1: nothing
  } cases[] = {{P(0.05, 0.05), 0}, {P(0.2, 0.2), -1}, {P(-0.35, -0.45), 2}, {P(0.5, 0.5), -1}};
  for (const auto& c : cases) {
    const qmHandle s = Search(c.at.x * 180 / M_PI, c.at.y * 180 / M_PI, 5, 0, false);
    ASSERT_TRUE(api.Call(layer, cls, "findInside", "@", s));
    if (c.feature_span < 0) {
      EXPECT_EQ(Record(s).count(), 0u) << c.at.x;
    } else {
      ASSERT_EQ(Record(s).count(), 1u) << c.at.x;
      EXPECT_EQ(Record(s).results[0].feature, root->m_spans[c.feature_span].feature);
    }
    // The visible variant never finds anything.
    ASSERT_TRUE(api.Call(s, api.ClassId("qmFeatureSearch"), "clear", ""));
    ASSERT_TRUE(api.Call(layer, cls, "findInsideVisible", "@", s));
    EXPECT_EQ(Record(s).count(), 0u);
    Release(s);
  }
}

// A search keeps each polygon's rectangle; points on its west and south
// edges are inside, and an edit that grows the polygon is seen by the next
// search at once (the rectangle is made again, not kept from before).
TEST_F(InMemory, AreaSearchFollowsEditsAndTakesTheEdges) {
  const qmHandle layer = Layer("qmAreaLayer");
  const unsigned span = AddSpan(layer, 1, {P(0, 0), P(0.4, 0), P(0.4, 0.4), P(0, 0.4), P(0, 0)});
  LayerNode* root = Root(layer);
  auto found = [&](P at) {
    const qmHandle s = Search(at.x * 180 / M_PI, at.y * 180 / M_PI, 5, 0, false);
    EXPECT_TRUE(api.Call(layer, cls, "findInside", "@", s));
    const unsigned n = Record(s).count();
    Release(s);
    return n;
  };
  const struct {
    P at;
    unsigned count;
  } edges[] = {{P(0, 0.2), 1}, {P(0.2, 0), 1}, {P(-1e-9, 0.2), 0}, {P(0.2, -1e-9), 0}, {P(0.4 + 1e-9, 0.2), 0}};
  for (const auto& c : edges) EXPECT_EQ(found(c.at), c.count) << c.at.x << " " << c.at.y;
  const P beyond(0.5, 0.5);
  EXPECT_EQ(found(beyond), 0u);
  ASSERT_TRUE(api.Call(layer, cls, "changeVertex", "uuff", span, 2u, 0.6 * 180 / M_PI, 0.6 * 180 / M_PI));
  ASSERT_GT(root->m_vertices[2].x, 0.5);
  EXPECT_EQ(found(beyond), 1u);
}

}  // namespace
