// Searches through the layer classes on the sample world's real layers,
// checked by an oracle script on its own reading of the sources: the k
// nearest capitals (pyshp, brute force), the country containing each
// capital (shapely), and the nearest border segment (a point-to-segment scan
// over the decoded borders). Distances in the layers' measure: squared
// longitude/latitude differences in radians.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/test.peer.h"
#include "quillmoor/base/pack/pack.mgr.h"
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

namespace {

const char* const kNaturalEarth = "/usr/lib/python3/dist-packages/geopandas/datasets";
// Degrees in a radian. Decoded vertices are in radians while setLocation is given degrees.
constexpr double kDegrees = 57.29577951308232;

// Reads the first four id bytes lowest first: 2A 01 00 00 give 298, the number by which the
// oracle's input names a feature.
uint32_t FirstWord(const IFeature* f) {
  const QMID& id = f->GetUUID();
  return uint32_t(id.bytes[0]) | uint32_t(id.bytes[1]) << 8 | uint32_t(id.bytes[2]) << 16 |
         uint32_t(id.bytes[3]) << 24;
}

// Layers here are made and searched through the scripting API, with the server's priorities all
// set to none. Load turns a class and a name into the handle of a ready layer, LayerOf reaches the
// Layer behind such a handle, and Run performs one search and writes one line of the oracle's
// input. Layers and fixture share slots, list and the root tile through the process-wide load
// queue.
class WorldSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string pack = std::string(QM_WORLD_BUNDLE) + "/packs/world.qmp";
    struct stat st;
    ASSERT_EQ(stat(pack.c_str(), &st), 0) << pack << " is missing: build the target world";
    mkdir((dir.path() + "/cache").c_str(), 0755);
    s = servertest::MakeTileServer({{"load_priority", "none"},
                                    {"post_priority", "none"},
                                    {"net_priority", "none"},
                                    {"network_disable", "true"},
                                    {"local_cache", dir.path() + "/cache"}});
    ASSERT_NE(pack::g_pack_mgr.LoadPack(pack, false), nullptr);
    VectorLayer::Initialize();
    global::layer_mgr = &LayerMgr::Get();
    // The queue is static and holds pointers to members of this fixture, which is why TearDown
    // puts an empty one back before they are destroyed.
    CurrentLoadQueue().slots = &slots;
    CurrentLoadQueue().list = &list;
    CurrentLoadQueue().root_tile = &tree.root;
  }
  void TearDown() override {
    CurrentLoadQueue() = LoadQueue();
    if (s) servertest::DestroyTileServer(s);
  }
  qmHandle Make(unsigned cls) {
    const qmHandle h = api.Make(cls);
    // For a search, the release at the end of Run matches this retain; a layer's handle stays
    // retained while the test body uses it.
    qmSend(api.ctx(), api.ctx(), QM_CONTEXT_RETAIN, "@", h);
    return h;
  }
  // A layer of the class made and bound by name, loaded as the planet's
  // frames load it.
  qmHandle Load(const char* kind, const char* url) {
    const unsigned cls = api.ClassId(kind);
    const qmHandle h = Make(cls);
    // Load returns a value, and gtest's ASSERT macros only work in functions returning void, so
    // its checks are EXPECTs.
    EXPECT_TRUE(api.Call(h, cls, "create", ""));
    EXPECT_TRUE(api.Call(h, cls, "setURL", "*", url));
    VectorLayer::Layer* layer = static_cast<qmDataLayer*>(APIManager::objectForHandle(h))->m_layer;
    // Each Init asks for at most one thing: the first call for the header, the next for the root,
    // and the third finds the layer ready and ends the loop. The list is emptied within the frame
    // because its entries point at the layer's url.
    for (int frame = 0; frame < 10 && !layer->Init(); ++frame) {
      while (!list.empty()) {
        base::LoadData load = list.back();
        list.pop_back();
        s->LoadLayer(load.m_node, load.m_layer, load.m_version, load.m_flag != 0, load.m_processor);
      }
      EXPECT_TRUE(servertest::PumpUntil(s, [this] { return slots == 4; }, 20));
    }
    EXPECT_TRUE(layer->Init()) << url;
    return h;
  }
  VectorLayer::Layer* LayerOf(qmHandle h) { return static_cast<qmDataLayer*>(APIManager::objectForHandle(h))->m_layer; }
  // Runs `method` of the layer with a fresh search; the record's location
  // (radians) and its hits "id distance" follow `prefix` on one line.
  void Run(std::ofstream& out, const std::string& prefix, qmHandle layer, const char* kind, const char* method,
           double lon, double lat, unsigned limit, double radius) {
    const unsigned scls = api.ClassId("qmFeatureSearch"), cls = api.ClassId(kind);
    const qmHandle search = Make(scls);
    ASSERT_TRUE(api.Call(search, scls, "create", ""));
    ASSERT_TRUE(api.Call(search, scls, "setLimit", "u", limit));
    ASSERT_TRUE(api.Call(search, scls, "setLocation", "ff", lon, lat));
    ASSERT_TRUE(api.Call(search, scls, "setRadius", "f", radius));
    ASSERT_TRUE(api.Call(layer, cls, method, "@", search));
    const DataSearch& r = *static_cast<qmFeatureSearch*>(APIManager::objectForHandle(search))->search();
    char number[64];
    // The location is read back from the search after the call, so the oracle measures from the
    // very radians the search holds and not from a conversion of its own.
    std::snprintf(number, sizeof number, " %.17g %.17g", r.location.x, r.location.y);
    out << prefix << number << " " << r.count();
    for (const SearchResult& hit : r.results) {
      std::snprintf(number, sizeof number, " %.17g", hit.distance);
      // A hit without a feature is written as -1, which no id word can equal where long has 64
      // bits.
      out << " " << (hit.feature ? long(FirstWord(hit.feature)) : -1L) << number;
    }
    out << "\n";
    qmSend(api.ctx(), api.ctx(), QM_CONTEXT_RELEASE, "@", search);
  }

  apitest::Caller api;
  filetest::TempDir dir;
  server::LocalServer* s = nullptr;
  unsigned slots = 4;
  qm::rawarray<base::LoadData> list;
  servertest::NodeTree tree;
};

TEST_F(WorldSearch, NearestInsideAndBordersMatchTheOracle) {
  const qmHandle ppl = Load("qmPointLayer", "ppl");
  const qmHandle countries = Load("qmAreaLayer", "countries");
  const qmHandle borders = Load("qmLineLayer", "borders");
  const std::string path = dir.path() + "/searches.txt";
  std::ofstream out(path);

  std::mt19937 random(2024);
  std::uniform_real_distribution<double> lon(-180, 180), lat(-90, 90);
  for (int i = 0; i < 200; ++i) {
    const double x = lon(random), y = lat(random);
    for (unsigned limit : {1u, 3u, 5u}) {
      for (double radius : {500e3, 5000e3}) {
        char prefix[64];
        // The prefix carries the radius as an angle while the search gets the undivided value:
        // 500e3 / 6372795 is about 0.0785, and 5000e3 gives about 0.785.
        std::snprintf(prefix, sizeof prefix, "nearest %u %.17g", limit, radius * (1.0 / 6372795.0));
        Run(out, prefix, ppl, "qmPointLayer", "findNearest", x, y, limit, radius);
      }
    }
  }
  // Every capital as decoded, in degrees.
  for (const FeatureRef& span : LayerOf(ppl)->root->m_spans) {
    const Vector2<double> p = LayerOf(ppl)->root->m_vertices[span.first];
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "inside %ld", long(FirstWord(span.feature)));
    Run(out, prefix, countries, "qmAreaLayer", "findInside", p.x * kDegrees, p.y * kDegrees, 5, 0);
  }
  for (int i = 0; i < 50; ++i) {
    // By the same division this radius comes to 3 radians, and the limit of 1 asks for the nearest
    // border alone.
    Run(out, "border", borders, "qmLineLayer", "findNearest", lon(random), lat(random), 1, 3 * 6372795.0);
  }
  // The decoded borders for the segment scan.
  char number[64];
  // These lines go into the same file after the searches, in the radians the layer holds;
  // seventeen digits let the oracle read back the same doubles.
  for (const FeatureRef& span : LayerOf(borders)->root->m_spans) {
    out << "line " << FirstWord(span.feature);
    for (uint32_t v = span.first; v < span.end; ++v) {
      std::snprintf(number, sizeof number, " %.17g %.17g", LayerOf(borders)->root->m_vertices[v].x,
                    LayerOf(borders)->root->m_vertices[v].y);
      out << number;
    }
    out << "\n";
  }
  // Closing flushes the file before the oracle opens it by its path.
  out.close();

  ASSERT_TRUE(test::RequirePeerFile(std::string(kNaturalEarth) + "/naturalearth_lowres/naturalearth_lowres.shp",
                                    "python3-geopandas"));
  const std::string python = test::RequirePython("shapefile shapely");
  ASSERT_FALSE(python.empty());
  int status = 0;
  const std::string text =
      test::RunPeer(python + " " + QM_LAYER_TEST_DIR + "/world.search.oracle.py " + path + " " + kNaturalEarth, status);
  EXPECT_EQ(status, 0) << text;
  // The text must match exactly, so a lost search fails the test: 200 points x 3 limits x 2 radii
  // make 1200, and 213 + 30 are the 243 capitals.
  EXPECT_EQ(text,
            "nearest: 1200 searches\n"
            "inside: 213 capitals inside a country, 30 in none\n"
            "borders: 50 searches\n"
            "ok\n");
}

}  // namespace
