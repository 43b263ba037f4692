// The real tile server (its own loading and post-processing threads, the
// settings of the sample world's config.ini) started on the world the build
// makes: the starter cache unpacked into an empty cache folder, the
// clientmap loaded and "LocalServer.Clientmap" published, and one tile of
// each map delivered from the pack, byte for byte as the pack holds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/core/api/qmapi.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/system/event.h"
#include "framework/core/system/memory.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/image/image.h"
#include "quillmoor/base/imagery/eif.h"
#include "quillmoor/base/pack/pack.mgr.h"
#include "quillmoor/localserver/localserver.h"
#include "quillmoor/localserver/test/tile.fixture.h"

using namespace servertest;

namespace {

int g_clientmap_events = 0;
void CountClientmap(handle::Handle, CallbackMap&) { ++g_clientmap_events; }

// The tile of `map` at node `id` as the pack holds it: header and payload.
std::string PackTile(const std::string& map, uint64_t id) {
  for (size_t p = 0; p < pack::g_pack_mgr.GetCount(); ++p) {
    pack::PackReader* reader = pack::g_pack_mgr.GetPack(p);
    int f = reader->FindFile(map, pack::kPackImagery);
    if (f < 0) continue;
    pack::PackReader::ChunkInfo chunk = reader->FindDataChunk(id, unsigned(f));
    const pack::PackDataHeader* info = reader->GetDataChunkInfo(chunk);
    if (!info) return std::string();
    std::string bytes(info->size, '\0');
    if (!reader->ReadDataChunk(nullptr, &bytes[0], chunk, 0, info->size)) return std::string();
    return std::string(reinterpret_cast<const char*>(info->header.m_bytes), 6) + bytes;
  }
  return std::string();
}

class BundleStart : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle = QM_WORLD_BUNDLE;
    // The world comes from the build (target "world"); without it this
    // test has nothing to check and must say so.
    ASSERT_TRUE(filetest::Exists(bundle + "/config.ini") && filetest::Exists(bundle + "/data/starter_cache.zip") &&
                filetest::Exists(bundle + "/packs/world.qmp"))
        << "the sample world is missing from " << bundle << " (build the target \"world\")";
    // Documents and the default cache folder lie in the test's own folder.
    ASSERT_EQ(0, setenv("HOME", home.path().c_str(), 1));
    cache = core::FileMgr::GetAppDataFolder() + "Kestrova/Quillmoor iPhone Basic/local_cache/";
    ASSERT_FALSE(filetest::Exists(cache));
    ASSERT_EQ(cache.compare(0, home.path().size(), home.path()), 0);

    // As the shell starts: the bundle folder is searched, its configuration
    // read ($(BUNDLE_PATH) in it), the packs opened from "local_packs".
    global::g_resourcemgr.AddGlobal("BUNDLE_PATH", bundle);
    ASSERT_EQ(1, qmReadConfig((bundle + "/config.ini").c_str(), nullptr, nullptr));
    core::FileMgr::AddSearchPath(bundle, false);
    pack::g_pack_mgr.Initialize(global::g_resourcemgr.GetGlobal("local_packs"));
    ASSERT_EQ(pack::g_pack_mgr.GetCount(), 1u);
    global::event_mgr->Subscribe("LocalServer.Clientmap", Callback(&CountClientmap, handle::Handle()), 0);

    server::Initialize();
    s = server::g_local_server;
    ASSERT_NE(s, nullptr);
    s->Initialize();
  }
  void TearDown() override {
    if (s) s->Shutdown();
    global::local_server = nullptr;
  }

  filetest::TempDir home;
  std::string bundle, cache;
  server::LocalServer* s = nullptr;
};

TEST_F(BundleStart, UnpacksTheStarterCacheLoadsTheClientmapAndServesEachMapFromThePack) {
  // The starter cache went into the empty cache folder before the start
  // returned; the clientmap is loaded on the loading thread.
  EXPECT_TRUE(filetest::Exists(cache + "clientmap/clientmap.shp"));
  EXPECT_TRUE(filetest::Exists(cache + "clientmap/clientmap.shx"));
  EXPECT_TRUE(filetest::Exists(cache + "clientmap/clientmap.dbf"));
  ASSERT_TRUE(PumpUntil(s, [] { return g_clientmap_events > 0; }));
  EXPECT_EQ(g_clientmap_events, 1);
  EXPECT_TRUE(s->HasClientmap());
  base::ImageMap& map = s->GetClientmap();
  ASSERT_EQ(map.GetMapCount(), 2u);
  EXPECT_EQ(map.GetMap(0u).name, "earth_day");
  EXPECT_EQ(map.GetMap(1u).name, "earth_terrain");

  // The shell interns slot 0's stack, then slot 3's: ids 1 and 2, the ones
  // the planet's nodes ask for.
  const std::string day = global::g_resourcemgr.GetGlobal("iphone.stack0");
  const std::string terrain = global::g_resourcemgr.GetGlobal("iphone.stack3");
  EXPECT_EQ(day, "earth_day");
  EXPECT_EQ(terrain, "earth_terrain");
  const uint32_t day_stack = map.GetStringStack(day), terrain_stack = map.GetStringStack(terrain);
  EXPECT_EQ(day_stack, 1u);
  EXPECT_EQ(terrain_stack, 2u);

  // A deep tile of each map (imagery to level 3, terrain to level 5),
  // away from the first node so that a lookup by the wrong id shows.
  NodeTree tree;
  base::Node* day_node = tree.Level(3)[13];
  base::Node* terrain_node = tree.Level(5)[201];
  ResetSeen();
  s->LoadImagery(day_node, day_stack, false, Processor(0), false);
  s->LoadImagery(terrain_node, terrain_stack, true, Processor(1), false);
  ASSERT_TRUE(PumpUntilComplete(s, 2));

  struct Case {
    int id;
    std::string map;
    base::Node* node;
    bool terrain;
  } cases[] = {{0, day, day_node, false}, {1, terrain, terrain_node, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    const Seen& seen = SeenOf(c.id);
    EXPECT_EQ(seen.complete, 1);
    EXPECT_EQ(seen.result, unsigned(server::TileResult::Loaded));
    EXPECT_EQ(seen.post, 1);
    const std::string want = PackTile(c.map, c.node->m_id);
    ASSERT_GT(want.size(), 6u + base::Eif::kHeaderSize);
    EXPECT_TRUE(seen.bytes == want) << "delivered " << seen.bytes.size() << " bytes, the pack holds " << want.size();

    // The delivered tile decodes to what the pack's tile decodes to.
    image::Image got, expected;
    base::Eif::Header header;
    const char* data = seen.bytes.data() + 6;
    const size_t size = seen.bytes.size() - 6;
    if (c.terrain) {
      Range<double> range, want_range;
      ASSERT_TRUE(base::Eif::LoadTerrain(got, header, range, data, size));
      ASSERT_TRUE(base::Eif::LoadTerrain(expected, header, want_range, want.data() + 6, want.size() - 6));
      EXPECT_EQ(got.GetImageInfo().width, base::Eif::kTerrainSide);
    } else {
      ASSERT_TRUE(base::Eif::LoadImagery(got, header, data, size));
      ASSERT_TRUE(base::Eif::LoadImagery(expected, header, want.data() + 6, want.size() - 6));
      EXPECT_EQ(got.GetImageInfo().width, 256u);
      EXPECT_EQ(got.GetImageInfo().height, 256u);
    }
    ASSERT_EQ(got.GetImageInfo().GetDataSize(), expected.GetImageInfo().GetDataSize());
    EXPECT_EQ(0, std::memcmp(got.GetData(), expected.GetData(), got.GetImageInfo().GetDataSize()));
  }
  // Pack tiles are not copied into the cache (no "local_cache_unpack").
  EXPECT_FALSE(filetest::Exists(cache + "imagery"));
  EXPECT_FALSE(filetest::Exists(cache + "terrain"));
}

}  // namespace
