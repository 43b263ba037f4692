// Line searches over a three-level layer the test writes, with the tile
// server's own threads loading and decoding the tiles the searches ask for
// while the main thread goes on searching and issuing loads frame by frame.
// Every search answers from the leaves it finds loaded; once all have
// arrived it names the segment a brute-force scan of the leaves finds.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/generic/math/geometry.h"
#include "interfaces/tile.header.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/pack/pack.mgr.h"
#include "quillmoor/base/pack/pack.writer.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/format/layer.header.h"
#include "quillmoor/layer/format/node.tile.encoder.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/layer.load.queue.h"
#include "quillmoor/layer/search/data.search.h"
#include "quillmoor/layer/search/layer.find.h"
#include "quillmoor/layer/vector.layer.h"
#include "quillmoor/localserver/test/tile.fixture.h"

using namespace VectorLayer;
typedef Vector2<double> P;

namespace {

const core::Date kDate = core::Date::FromFileTime(1500000000);
// How far a squared distance moves with the points quantised to 32 bits.
const double kQuantised = 1e-7;

struct Segment {
  P a, b;
  uint8_t id;  // the first byte of its feature's id
};

// Root (id 0) and its two halves hold one coarse featureless line each and
// announce their children; the eight tiles below the halves (ids 5-12) hold
// three short segments each, each of its own feature.
std::vector<Segment> WriteTree(pack::PackWriter& w) {
  LayerHeaderContent header;
  header.geometry_type = 1;
  header.region = AABR<double>(-M_PI, -M_PI / 2, M_PI, M_PI / 2);
  const qm::string header_bytes = EncodeLayerHeader(header);
  TileHeader h;
  h.SetVersion(1);
  const unsigned file = w.AddFile("levels", pack::kPackLayer, kDate, &h, header_bytes.data(),
                                  uint32_t(header_bytes.size()));
  std::mt19937 random(17);
  std::uniform_real_distribution<double> unit(0.1, 0.9);
  std::vector<Segment> leaves;
  for (uint64_t id = 0; id <= 12; ++id) {
    NodeTileContent tile;
    tile.bits = 32;  // quantised to a few 1e-9 rad: the scan below reads the unquantised points
    tile.layer_region = header.region;
    tile.tile_region = base::Node::compute_region(id, false);
    const AABR<double>& r = tile.tile_region;
    auto inside = [&] {
      return P(r.min.x + unit(random) * (r.max.x - r.min.x), r.min.y + unit(random) * (r.max.y - r.min.y));
    };
    if (id <= 2) {
      tile.geometries = {{inside(), inside()}};
      h.SetChildMask(id == 0 ? 3 : 15);
    } else if (id >= 5) {
      for (uint8_t k = 0; k < 3; ++k) {
        const P a = inside(), b = inside();
        tile.geometries.push_back({a, b});
        EncodedRecord record;
        record.id.bytes[0] = uint8_t(id * 3 + k);
        record.geometry = k;
        tile.records.push_back(record);
      }
      h.SetChildMask(0);
    } else {
      continue;  // ids 3 and 4 do not exist: the root splits side by side
    }
    const qm::string bytes = EncodeNodeTile(tile);
    w.AddChunk(file, id, h, bytes.data(), uint32_t(bytes.size()));
    if (id >= 5) {
      for (uint8_t k = 0; k < 3; ++k) leaves.push_back({tile.geometries[k][0], tile.geometries[k][1], uint8_t(id * 3 + k)});
    }
  }
  w.KeepChildMasks(true);
  return leaves;
}

TEST(LayerSearchThreads, LineSearchesFindTheLeavesTheServerThreadsLoad) {
  filetest::CaptureLog();
  filetest::TempDir dir;
  pack::PackWriter w;
  const std::vector<Segment> leaves = WriteTree(w);
  ASSERT_EQ(leaves.size(), 24u);
  const std::string path = dir.path() + "/levels.qmp";
  ASSERT_TRUE(w.Write(path));
  ASSERT_NE(pack::g_pack_mgr.LoadPack(path, false), nullptr);
  mkdir((dir.path() + "/cache").c_str(), 0755);
  server::LocalServer* s = servertest::MakeTileServer({{"load_priority", "normal"},
                                                       {"post_priority", "normal"},
                                                       {"net_priority", "none"},
                                                       {"network_disable", "true"},
                                                       {"local_cache", dir.path() + "/cache"}});
  VectorLayer::Initialize();
  unsigned slots = 4;
  qm::rawarray<base::LoadData> list;
  servertest::NodeTree tree;
  CurrentLoadQueue().slots = &slots;
  CurrentLoadQueue().list = &list;
  CurrentLoadQueue().root_tile = &tree.root;

  // Places and the nearest leaf segment a scan finds for each.
  std::mt19937 random(29);
  std::uniform_real_distribution<double> lon(-M_PI, M_PI), lat(-M_PI / 2, M_PI / 2);
  struct Place {
    P at;
    double distance = std::numeric_limits<double>::infinity();
    uint8_t id = 0;
    bool found = false;
  };
  std::vector<Place> places(40);
  for (Place& p : places) {
    p.at = P(lon(random), lat(random));
    for (const Segment& seg : leaves) {
      const double d = point_to_segment_sq(seg.a, seg.b, p.at);
      if (d < p.distance) p.distance = d, p.id = seg.id;
    }
  }

  Layer layer;
  layer.Bind("levels");
  size_t found = 0, partial = 0;
  for (int frame = 0; frame < 4000 && found < places.size(); ++frame) {
    if (layer.Init()) {
      for (Place& p : places) {
        if (p.found) continue;
        DataSearch search;
        search.setsize(1);
        search.max_distance = 100;
        search.location = p.at;
        FindNearestLines(layer, search);
        if (search.count() == 0) continue;
        // With some leaves still on their way the answer may lie farther.
        const double d = search.results[0].distance;
        EXPECT_GE(d, p.distance - kQuantised);
        if (search.results[0].feature->GetUUID().bytes[0] == p.id && std::abs(d - p.distance) <= kQuantised) {
          p.found = true;
          ++found;
        } else {
          ++partial;
        }
      }
    }
    // The frame issues what the searches queued, as the planet does.
    while (!list.empty()) {
      base::LoadData load = list.back();
      list.pop_back();
      s->LoadLayer(load.m_node, load.m_layer, load.m_version, load.m_flag != 0, load.m_processor);
    }
    servertest::PumpUntil(s, [] { return false; }, 0.002);
  }
  EXPECT_EQ(found, places.size()) << partial << " answers from partly loaded trees";
  ASSERT_TRUE(servertest::PumpUntil(s, [&slots] { return slots == 4; }, 20));
  layer.Bind(nullptr);
  CurrentLoadQueue() = LoadQueue();
  servertest::DestroyTileServer(s);
}

}  // namespace
