// The sample world's four layers, loaded from its pack through the tile
// server as a planet loads them (header, then root), checked against an
// independent reading of the same sources (pyshp, and the time-zone table
// parsed by the oracle script itself).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/test.peer.h"
#include "framework/image/image.h"
#include "quillmoor/base/pack/pack.mgr.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/layer.load.queue.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/vector.layer.h"
#include "quillmoor/localserver/test/tile.fixture.h"

using namespace VectorLayer;

namespace {

const char* const kNames[] = {"borders", "countries", "ppl", "layer_550.points"};
const char* const kNaturalEarth = "/usr/lib/python3/dist-packages/geopandas/datasets";

uint32_t FirstWord(const QMID& id) {
  return uint32_t(id.bytes[0]) | uint32_t(id.bytes[1]) << 8 | uint32_t(id.bytes[2]) << 16 |
         uint32_t(id.bytes[3]) << 24;
}

std::string Hex(const core::static_buffer& b) {
  std::string out;
  char two[3];
  for (uint32_t i = 0; b.data && i < b.length && b.data[i] != 0; ++i) {
    std::snprintf(two, sizeof two, "%02x", b.data[i]);
    out += two;
  }
  return out.empty() ? "-" : out;
}

std::string Label(const Feature* f) {
  const core::static_buffer& b = f->GetLabel();
  return b.data ? reinterpret_cast<const char*>(b.data) : "";
}

class WorldLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string pack = std::string(QM_WORLD_BUNDLE) + "/packs/world.qmp";
    struct stat st;
    ASSERT_EQ(stat(pack.c_str(), &st), 0) << pack << " is missing: build the target world";
    filetest::CaptureLog();
    mkdir((dir.path() + "/cache").c_str(), 0755);
    s = servertest::MakeTileServer({{"load_priority", "none"},
                                    {"post_priority", "none"},
                                    {"net_priority", "none"},
                                    {"network_disable", "true"},
                                    {"local_cache", dir.path() + "/cache"}});
    ASSERT_NE(pack::g_pack_mgr.LoadPack(pack, false), nullptr);
    VectorLayer::Initialize();
    CurrentLoadQueue().slots = &slots;
    CurrentLoadQueue().list = &list;
    CurrentLoadQueue().root_tile = &tree.root;
  }
  void TearDown() override {
    for (Layer& l : layers) l.Bind(nullptr);
    CurrentLoadQueue() = LoadQueue();
    if (s) servertest::DestroyTileServer(s);
  }
  // Steps every layer as the planet's frames do until all are ready.
  bool LoadAll() {
    for (int frame = 0; frame < 10; ++frame) {
      bool ready = true;
      for (Layer& l : layers) ready = l.Init() && ready;
      if (ready) return true;
      while (!list.empty()) {
        base::LoadData load = list.back();
        list.pop_back();
        s->LoadLayer(load.m_node, load.m_layer, load.m_version, load.m_flag != 0, load.m_processor);
      }
      if (!servertest::PumpUntil(s, [this] { return slots == 4; }, 20)) return false;
    }
    return false;
  }
  // What the oracle compares: every feature and every span of each layer.
  void Dump(const std::string& path) {
    std::ofstream out(path);
    for (unsigned i = 0; i < 4; ++i) {
      const Layer& l = layers[i];
      out << "layer " << kNames[i] << "\n";
      std::set<const Feature*> seen;
      char number[64];
      for (const FeatureRef& span : l.root->m_spans) {
        const Feature* f = span.feature;
        out << "span " << (f ? long(FirstWord(f->GetUUID())) : -1L);
        for (uint32_t v = span.first; v < span.end; ++v) {
          std::snprintf(number, sizeof number, " %.17g %.17g", l.root->m_vertices[v].x, l.root->m_vertices[v].y);
          out << number;
        }
        out << "\n";
        if (!f || !seen.insert(f).second) continue;
        out << "feature " << FirstWord(f->GetUUID()) << " " << f->GetRank() << " " << Hex(f->GetLabel());
        if (l.GetColumnCount() == 4) {
          for (unsigned c = 0; c < 2; ++c) {
            double value = 0;
            EXPECT_EQ(f->GetNum(c, value), 0);
            std::snprintf(number, sizeof number, " %.17g", value);
            out << number;
          }
          for (unsigned c = 2; c < 4; ++c) {
            core::static_buffer bytes;
            EXPECT_EQ(f->GetBin(c, bytes), 0);
            out << " " << Hex(bytes);
          }
        }
        out << "\n";
      }
    }
  }

  filetest::TempDir dir;
  server::LocalServer* s = nullptr;
  unsigned slots = 4;
  qm::rawarray<base::LoadData> list;
  servertest::NodeTree tree;
  Layer layers[4];
};

TEST_F(WorldLayers, LoadFromThePackAndMatchTheSources) {
  for (unsigned i = 0; i < 4; ++i) layers[i].Bind(kNames[i]);
  ASSERT_TRUE(LoadAll());
  for (const filetest::LogLine& l : filetest::Logged()) EXPECT_NE(l.src, "layer") << l.msg;

  const unsigned kinds[] = {1, 3, 0, 0};
  const size_t features[] = {177, 177, 243, 312};
  std::set<uint32_t> words;
  for (unsigned i = 0; i < 4; ++i) {
    SCOPED_TRACE(kNames[i]);
    const Layer& l = layers[i];
    EXPECT_EQ(l.file_info.geometry_type, kinds[i]);
    EXPECT_EQ(l.file_info.version, 1u);
    ASSERT_NE(l.root, nullptr);
    EXPECT_EQ(l.root->version(), 1u);
    EXPECT_EQ(l.root->m_tile_header.GetChildMask(), 0u);
    EXPECT_EQ(l.features.size(), features[i]);
    // Ranks are distinct within a layer and points come best ranked first.
    std::set<uint32_t> ranks;
    uint32_t previous = 0;
    for (const FeatureRef& span : l.root->m_spans) {
      ASSERT_NE(span.feature, nullptr);
      words.insert(FirstWord(span.feature->GetUUID()));
      if (kinds[i] == 0) {
        EXPECT_TRUE(ranks.insert(span.feature->GetRank()).second);
        EXPECT_GE(span.feature->GetRank(), previous);
        previous = span.feature->GetRank();
      }
    }
  }
  // Borders and countries are the same countries under the same ids; the
  // places have ids of their own.
  EXPECT_EQ(words.size(), 177u + 243u + 312u);

  // Spot checks the oracle cannot miss either: UTF-8 labels, the source's
  // lost character kept, China's population through its column.
  std::set<std::string> labels;
  for (unsigned i : {1u, 2u})
    for (const FeatureRef& span : layers[i].root->m_spans) labels.insert(Label(span.feature));
  for (const char* name : {"C\xc3\xb4te d'Ivoire", "S\xc3\xa3o Paulo", "K\xc3\xb8" "benhavn", "?saka"})
    EXPECT_EQ(labels.count(name), 1u) << name;
  const Layer& countries = layers[1];
  const int pop = countries.GetColumnIndex("pop_est");
  ASSERT_EQ(pop, 0);
  for (const FeatureRef& span : countries.root->m_spans)
    if (Label(span.feature) == "China") {
      double value = 0;
      EXPECT_EQ(span.feature->GetNum(unsigned(pop), value), 0);
      EXPECT_EQ(value, 1397715000.0);
      EXPECT_EQ(span.feature->GetRank(), 1u);
    }
  // The place icon: a 32 x 32 32-bit BMP as the zone layer's global column.
  const M_Column* icon = layers[3].GetColumn(0);
  ASSERT_NE(icon, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(icon->key.data), "icon");
  ASSERT_GE(icon->value.length, 54u + 32u * 32u * 4u);
  image::Image bmp;
  ASSERT_TRUE(bmp.LoadBMP(icon->value.data, icon->value.length));
  ASSERT_EQ(bmp.GetImageInfo().width, 32u);
  ASSERT_EQ(bmp.GetImageInfo().height, 32u);
  ASSERT_EQ(bmp.GetImageInfo().channels, 4u);
  auto bgra = [&bmp](unsigned x, unsigned row) {
    const unsigned char* p = bmp.Map(row) + 4 * x;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(bgra(16, 16), (std::vector<int>{255, 255, 255, 255}));  // the white disc
  EXPECT_EQ(bgra(16, 6), (std::vector<int>{120, 40, 20, 255}));     // its dark blue rim
  EXPECT_EQ(bgra(0, 0)[3], 0);                                       // transparent outside
  EXPECT_EQ(bgra(16, 3)[3], 0);

  ASSERT_TRUE(test::RequirePeerFile(std::string(kNaturalEarth) + "/naturalearth_lowres/naturalearth_lowres.shp",
                                    "python3-geopandas"));
  const std::string python = test::RequirePython("shapefile");
  ASSERT_FALSE(python.empty());
  Dump(dir.path() + "/dump.txt");
  std::string command = python + " " + QM_LAYER_TEST_DIR + "/world.layers.oracle.py " + dir.path() + "/dump.txt " +
                        kNaturalEarth + " " + QM_ZONE_TABLE + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << out;
  EXPECT_EQ(out,
            "countries: 177 records, 288 rings; borders: 9 cut segments dropped, 288 polylines\n"
            "ppl: 243 places\n"
            "layer_550.points: 312 places\n"
            "ok\n");
}

}  // namespace
