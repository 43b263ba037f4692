// "findAllVisible" and "findInsideVisible" by name on the world's countries
// draped over frames the program drew: the countries found are those that
// meet the frame's drawn leaf tiles, as shapely finds them over the
// shapefile (visible.search.oracle.py); the inside variant finds nothing.
// The visible searches read the tile flags of the last frame drawn.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/test.peer.h"
#include "framework/pinwheel/byname.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/test/globe.frames.h"
#include "interfaces/layer/feature.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/layer/layer.load.queue.h"
#include "quillmoor/layer/search/data.search.h"
#include "quillmoor/layer/search/search.api.h"

namespace {

const char* const kNaturalEarth = "/usr/lib/python3/dist-packages/geopandas/datasets";

uint32_t FirstWord(const IFeature* f) {
  const QMID& id = f->GetUUID();
  return uint32_t(id.bytes[0]) | uint32_t(id.bytes[1]) << 8 | uint32_t(id.bytes[2]) << 16 |
         uint32_t(id.bytes[3]) << 24;
}

// The leaf tiles of the last frame below `tile`, along the traversed
// children, as "tile" lines of their regions (radians).
void WriteLeafTiles(const base::Node* tile, std::ofstream& out, unsigned& count) {
  if (tile->m_leaf) {
    char line[160];
    std::snprintf(line, sizeof line, "tile %.17g %.17g %.17g %.17g\n", tile->m_region.min.x, tile->m_region.min.y,
                  tile->m_region.max.x, tile->m_region.max.y);
    out << line;
    ++count;
    return;
  }
  for (unsigned i = 0; i < 4; ++i)
    if (tile->is_child_traversed(i) && tile->m_children[i]) WriteLeafTiles(tile->m_children[i], out, count);
}

// The frame's countries by "findAllVisible" (unique mode) beside its leaf
// tiles, written for the oracle; "findInsideVisible" finds nothing.
void WriteVisibleCountries(const qmObject& layer, const qmObject& search, const std::string& path) {
  ASSERT_TRUE(qmCall(search, "clear", "") && qmCall(layer, "findAllVisible", "@", search.handle));
  const VectorLayer::DataSearch& record =
      *static_cast<qmFeatureSearch*>(APIManager::objectForHandle(search.handle))->search();
  std::ofstream out(path);
  unsigned tiles = 0;
  ASSERT_NE(VectorLayer::CurrentLoadQueue().root_tile, nullptr);
  WriteLeafTiles(VectorLayer::CurrentLoadQueue().root_tile, out, tiles);
  EXPECT_GT(tiles, 4u);
  EXPECT_EQ(tiles, global::active_planet->m_leaf_count) << "every leaf of the frame, reached along the traversed";
  out << "found";
  std::set<uint32_t> ids;
  for (const VectorLayer::SearchResult& r : record.results) {
    ASSERT_NE(r.feature, nullptr);
    EXPECT_TRUE(ids.insert(FirstWord(r.feature)).second) << "unique mode: one result per country";
    out << " " << FirstWord(r.feature);
  }
  out << "\n";
  EXPECT_GT(ids.size(), 10u);
  ASSERT_TRUE(qmCall(search, "clear", "") && qmCall(layer, "findInsideVisible", "@", search.handle));
  EXPECT_EQ(record.count(), 0u);
}

// Over Europe from 2,000 km, then toward the horizon across Asia (leaf
// tiles of several levels, the far ones coarse).
TEST(VisibleSearch, CountriesOfTheDrawnLeafTilesAsShapelyFindsThem) {
  const qmGlobeView views[] = {{{10.0, 48.0, 2000000.0, 0.0, -90.0}, {10.0, 40.0}},
                               {{84.0, 26.2, 600000.0, 0.0, -20.0}, {84.0, 20.0}}};
  ASSERT_EQ(qmInit(), 1);
  const char* const settings[] = {"app_layers=none", "fade_time=0", nullptr};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &views[0]), 1);
  const qmHandle ctx = qmByNameContext();
  const qmObject layer = qmMakeObject(qmClassId("qmAreaLayer"));
  const qmObject search = qmMakeObject(qmClassId("qmFeatureSearch"));
  ASSERT_TRUE(layer.handle && search.handle);
  for (qmHandle h : {layer.handle, search.handle}) qmSend(ctx, ctx, QM_CONTEXT_RETAIN, "@", h);
  ASSERT_TRUE(qmCall(layer, "create", "") && qmCall(layer, "setURL", "*", "countries") &&
              qmCall(layer, "setEnabled", "u", 1u));
  ASSERT_TRUE(qmCall(search, "create", "") && qmCall(search, "setLimit", "u", 65536u) &&
              qmCall(search, "setUnique", "u", 1u));
  filetest::TempDir dir;
  std::vector<std::string> paths;
  for (const qmGlobeView& view : views) {
    ASSERT_EQ(qmGlobeSetView(&view), 1);
    globetest::SettledFrame();
    paths.push_back(dir.path() + "/visible" + std::to_string(paths.size()) + ".txt");
    WriteVisibleCountries(layer, search, paths.back());
  }
  for (qmHandle h : {layer.handle, search.handle}) qmSend(ctx, ctx, QM_CONTEXT_RELEASE, "@", h);
  qmGlobeStop();

  ASSERT_TRUE(test::RequirePeerFile(std::string(kNaturalEarth) + "/naturalearth_lowres/naturalearth_lowres.shp",
                                    "python3-geopandas"));
  const std::string python = test::RequirePython("shapefile shapely");
  ASSERT_FALSE(python.empty());
  for (const std::string& path : paths) {
    int status = 0;
    const std::string answer =
        test::RunPeer(python + " " + QM_TEST_DIR + "/visible.search.oracle.py " + path + " " + kNaturalEarth, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(answer.compare(0, 3, "ok "), 0) << path << ": " << answer;
    std::printf("%s", answer.c_str());
  }
}

}  // namespace
