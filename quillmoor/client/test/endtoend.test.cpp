// The client on the real components, started as the shell starts them:
// core, framework, data model, tile server, scene graph and client through
// their C entries; the framework's window on the offscreen EGL view; a small
// generated pack, a coverage shapefile in the cache folder, the network
// off. The frames run through qmFramework "runOnce"; loads flow from the
// pack through the server's threads until every slot is free again.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/api/api.lock.h"
#include "framework/core/global.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/shape/shapefile.h"
#include "framework/core/system/event.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/api.driver.h"
#include "framework/framework/window/gl.view.egl.h"
#include "interfaces/localserver.h"
#include "quillmoor/base/base.capi.h"
#include "quillmoor/base/imagery/eif.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/pack/pack.writer.h"
#include "quillmoor/client/client.capi.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/localserver/localserver.capi.h"
#include "quillmoor/localserver/test/tile.fixture.h"
#include "quillmoor/scenegraph/scenegraph.capi.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {

using apitest::Api;
using apitest::Object;

const char kImagery[] = "world_day";
const char kTerrain[] = "world_relief";

// The nodes of levels 0 to 2: the root splits in two, level 1 in four.
std::vector<uint64_t> PackedNodes() {
  std::vector<uint64_t> ids = {0, 1, 2};
  for (uint64_t parent : {1, 2})
    for (uint64_t c = 0; c < 4; ++c) ids.push_back(4 * parent + 1 + c);
  return ids;
}

// Imagery (raw 256 x 256) and flat terrain for levels 0 to 2, neither
// terminal, so level-3 nodes ask for tiles the pack does not hold.
// `corrupt`: that node's imagery is not an image.
void WritePack(const std::string& path, uint64_t corrupt = ~0ull) {
  core::Date date;
  date.year = 2000;
  date.month = 1;
  date.day_of_month = 1;
  pack::PackWriter w;
  const unsigned imagery = w.AddFile(kImagery, pack::kPackImagery, date);
  const unsigned terrain = w.AddFile(kTerrain, pack::kPackImagery, date);
  float heights[base::Eif::kTerrainSide * base::Eif::kTerrainSide];
  for (unsigned i = 0; i < base::Eif::kTerrainSide * base::Eif::kTerrainSide; ++i) heights[i] = float(i % 97);
  qm::vector<unsigned char> grid;
  ASSERT_TRUE(base::Eif::CompressTerrain(grid, heights, 12));
  const std::string image = servertest::RawEif(256, 256);
  const std::string relief = servertest::Eif(base::Eif::kTerrain, std::string(grid.begin(), grid.end()));
  const std::string broken = servertest::Eif(base::Eif::kRaw, "not an image");
  for (uint64_t id : PackedNodes()) {
    const std::string& tile = id == corrupt ? broken : image;
    w.AddChunk(imagery, id, TileHeader(), tile.data(), uint32_t(tile.size()));
    w.AddChunk(terrain, id, TileHeader(), relief.data(), uint32_t(relief.size()));
  }
  ASSERT_TRUE(w.Write(path));
}

// The coverage shapefile: both maps over the whole globe.
void WriteClientmap(const std::string& folder) {
  ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
  core::ShapeFile file;
  ASSERT_TRUE(file.Create(folder + "/clientmap.shp", core::kShapePolygons));
  for (const char* column : {"map_name", "res", "timestamp"}) ASSERT_GE(file.AddColumn(column), 0);
  core::Shape shape(core::kShapePolygons);
  const char* maps[] = {kImagery, kTerrain};
  for (unsigned m = 0; m < 2; ++m) {
    const unsigned first = unsigned(shape.points.size());
    for (auto p : {Vector2<double>(-180, -90), Vector2<double>(-180, 90), Vector2<double>(180, 90),
                   Vector2<double>(180, -90), Vector2<double>(-180, -90)})
      shape.points.push_back(p);
    shape.rings.push_back({first, unsigned(shape.points.size()), false});
    shape.groups.push_back({unsigned(shape.rings.size() - 1), unsigned(shape.rings.size())});
    shape.data.Set(maps[m], "map_name", m);
    shape.data.Set(m == 0 ? "0.35" : "0.5", "res", m);
    shape.data.Set("946684800", "timestamp", m);
  }
  ASSERT_TRUE(file.Write(shape, 0));
}

Api* g_api = nullptr;
int g_clientmaps = 0;

// As the shell's stack manager does it when the coverage map arrives:
// slot 0 shows the imagery, slot 3 the terrain, each stack by name.
void ActivateStacks() {
  Object server = g_api->Make("qmLocalServer");
  const std::pair<unsigned, const char*> slots[] = {{0u, kImagery}, {3u, kTerrain}};
  for (const auto& slot : slots) {
    ASSERT_TRUE(g_api->Call(server, "getStack", "*", slot.second)) << g_api->Error();
    const qmHandle stack = g_api->ObjectResult();
    ASSERT_NE(stack, 0u);
    ASSERT_TRUE(g_api->Call(server, "setActiveImagery", "u@", slot.first, stack)) << g_api->Error();
  }
}
void OnClientmap(handle::Handle, CallbackMap&) {
  ++g_clientmaps;
  // The server publishes inside the frame, which holds the API lock.
  if (HoldsApiLock()) {
    AutoApiUnlock unlock;
    ActivateStacks();
  } else {
    ActivateStacks();
  }
}

class EndToEndTest : public ::testing::Test {
 protected:
  // packs: "pack" writes one, "empty" leaves the folder empty, "missing"
  // names a folder that does not exist.
  // The camera looks down from `distance` earth radii over Europe.
  void Start(const std::string& packs, double distance = 3.0, uint64_t corrupt = ~0ull) {
    const std::string root = dir.path();
    ASSERT_EQ(0, mkdir((root + "/packs").c_str(), 0755));
    ASSERT_EQ(0, mkdir((root + "/cache").c_str(), 0755));
    if (packs == "pack") WritePack(root + "/packs/small.qmp", corrupt);
    WriteClientmap(root + "/cache/clientmap");
    const std::string pack_folder = packs == "missing" ? root + "/no such folder" : root + "/packs";

    ASSERT_EQ(qmGLViewCreate(320, 460), 1) << qmGLViewError();
    g_api = &api;  // starts the core and the framework
    global::g_resourcemgr.AddGlobal("local_packs", pack_folder);
    global::g_resourcemgr.AddGlobal("local_cache", root + "/cache/");
    global::g_resourcemgr.AddGlobal("network_disable", "true");
    ASSERT_EQ(qmInitBase(), 1);
    ASSERT_EQ(qmInitLocalServer(), 1);
    ASSERT_EQ(qmInitScenegraph(), 1);
    ASSERT_EQ(qmInitClient(), 1);
    global::event_mgr->Subscribe("LocalServer.Clientmap", Callback(&OnClientmap, handle::Handle()), 0);

    fw = api.Make("qmFramework");
    ASSERT_TRUE(api.Call(fw, "initialize", ""));
    ASSERT_TRUE(api.Call(fw, "makeWindow", "uu", 0u, 0u));
    ASSERT_TRUE(api.Call(fw, "initOpenGL", "")) << api.Error();
    g_pSceneGraph->SetCameraPose(Vector3<double>(0.2, 0.8, distance), Vector3<double>(0, -M_PI / 2, 0));
    root_widget = api.Make("qmWidget");
    ASSERT_TRUE(api.Call(root_widget, "bindToRoot", ""));
    ASSERT_TRUE(api.Call(root_widget, "setControllerModule", "*", "client")) << api.Error();
    planet = global::active_planet;
    ASSERT_NE(planet, nullptr);
  }
  void TearDown() override {
    if (global::local_server) global::local_server->Shutdown();
  }
  // One frame; the loads it issued.
  unsigned Frame() {
    EXPECT_TRUE(api.Call(fw, "runOnce", ""));
    return base::ENode::load_priority;
  }
  bool Idle() const {
    ILocalServer* s = global::local_server;
    return s->GetIncomingCount() + s->GetRequestCount() + s->GetOutgoingCount() == 0 &&
           planet->m_tile_load_slots == Planet::kLoadSlots;
  }
  // Frames until a frame issues nothing with the server idle (at most `seconds`).
  bool RunUntilSettled(double seconds, unsigned& issued) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      const unsigned loads = Frame();
      issued += loads;
      // Settled once the planet has asked for something and is quiet again.
      if (issued > 0 && loads == 0 && Idle()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  base::ENode* Node(uint64_t id) { return static_cast<base::ENode*>(base::Node::find_node(&planet->m_root, id)); }

  filetest::TempDir dir;
  Api api;
  Object fw, root_widget;
  Planet* planet = nullptr;
};

TEST_F(EndToEndTest, LoadsFlowFromThePackUntilEverySlotIsFree) {
  Start("pack", 1.6);  // near enough that the quadrant under the camera splits
  // Frames until the coverage map has arrived and the planet has split (on a
  // loaded machine that can take more than a handful of frames).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((g_clientmaps == 0 || planet->m_root.m_children[0] == nullptr || planet->m_leaf_count == 0) &&
         std::chrono::steady_clock::now() < end) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The coverage map arrived and both slots were activated: the planet runs.
  EXPECT_EQ(g_clientmaps, 1);
  ASSERT_NE(planet->m_root.m_children[0], nullptr);
  EXPECT_GT(planet->m_leaf_count, 0u);
  EXPECT_DOUBLE_EQ(planet->m_pixels_per_radian, 460 / (53 * M_PI / 180));

  unsigned issued = 0;
  ASSERT_TRUE(RunUntilSettled(60, issued));
  EXPECT_GT(issued, 0u);
  // What the pack holds arrived (the nodes in view: the root, both halves,
  // the quadrant under the camera); level 3 is not in the pack and failed.
  for (uint64_t id : {0, 1, 2, 11}) {
    base::ENode* n = Node(id);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->elevation(), nullptr);
    EXPECT_EQ(unsigned(n->elevation()->m_state), unsigned(base::ElevationMinimalStack::kComplete)) << id;
    EXPECT_EQ(unsigned(n->imagery(0)->m_state), unsigned(base::ImageryMinimalStack::kComplete)) << id;
  }
  base::ENode* deeper = static_cast<base::ENode*>(Node(11)->m_children[0]);
  ASSERT_NE(deeper, nullptr);
  EXPECT_EQ(unsigned(deeper->elevation()->m_state), unsigned(base::ElevationMinimalStack::kFailed));
  // The ground under the camera is the pack's relief, not sea level.
  EXPECT_GT(planet->GetElevation(Vector2<double>(0.2, 0.8)), 1.0);
  // Settled: more frames issue nothing and every slot stays free.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Frame(), 0u);
    EXPECT_TRUE(Idle());
  }
}

TEST_F(EndToEndTest, CorruptTileFailsAndItsSlotComesBack) {
  Start("pack", 3.0, 11);  // the quadrant under the camera
  unsigned issued = 0;
  ASSERT_TRUE(RunUntilSettled(60, issued));
  for (uint64_t id : {9, 11}) {
    ASSERT_NE(Node(id), nullptr);
    ASSERT_NE(Node(id)->imagery(0), nullptr);
  }
  EXPECT_EQ(unsigned(Node(11)->imagery(0)->m_state), unsigned(base::ImageryMinimalStack::kFailed));
  EXPECT_EQ(unsigned(Node(9)->imagery(0)->m_state), unsigned(base::ImageryMinimalStack::kComplete));
  EXPECT_TRUE(Idle());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Frame(), 0u);
}

TEST_F(EndToEndTest, MissingPackFolderEndsInFailedLoadsWithoutAStorm) {
  Start("missing");
  unsigned issued = 0;
  ASSERT_TRUE(RunUntilSettled(60, issued));
  // The root's two tiles, asked once each: what fails is not asked again.
  EXPECT_LE(issued, 4u);
  EXPECT_EQ(unsigned(planet->m_root.imagery(0)->m_state), unsigned(base::ImageryMinimalStack::kFailed));
  EXPECT_EQ(unsigned(planet->m_root.elevation()->m_state), unsigned(base::ElevationMinimalStack::kFailed));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Frame(), 0u);
}

TEST_F(EndToEndTest, EmptyPackFolderEndsInFailedLoadsWithoutAStorm) {
  Start("empty");
  unsigned issued = 0;
  ASSERT_TRUE(RunUntilSettled(60, issued));
  EXPECT_LE(issued, 4u);
  ASSERT_NE(planet->m_root.elevation(), nullptr);
  EXPECT_EQ(unsigned(planet->m_root.elevation()->m_state), unsigned(base::ElevationMinimalStack::kFailed));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Frame(), 0u);
}

}  // namespace
