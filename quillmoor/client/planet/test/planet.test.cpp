// The planet's start-up with bad cache sizes, the elevation query, the
// restart event, the occlusion harvest and what its destruction leaves.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/resource/resource.mgr.h"
#include "framework/core/system/event.h"
#include "framework/core/test/file.fixtures.h"
#include "quillmoor/client/planet/test/planet.fixture.h"
#include "interfaces/layer/layer.texture.h"
#include "quillmoor/layer/area/layer.texture.h"
#include "quillmoor/layer/layer.load.queue.h"
#include "quillmoor/layer/layer.mgr.h"

namespace {

using clienttest::PlanetFixture;

const double kMetre = 1.0 / 6372795.0;

TEST(PlanetStartTest, CacheSizesAreFlooredAndCappedWithOneWarning) {
  struct Case {
    const char* value;
    unsigned used;
    bool warned;
  } cases[] = {{"512.0", 512, false}, {"100", 100, false},   {"0", 64, true},   {"-5", 64, true}, {"abc", 64, true},
               {"12x", 64, true},     {"1e12", 65536, true}, {"nan", 64, true}, {"", 64, true}};
  filetest::CaptureLog();
  for (const Case& c : cases) {
    global::g_resourcemgr.AddGlobal("texture_cache", c.value);
    global::g_resourcemgr.AddGlobal("buffer_cache", c.value);
    filetest::Logged().clear();
    Planet* planet = new Planet();
    global::active_planet = planet;
    planet->Init();
    base::NodeMgr* pools = base::ENode::m_nodemgr;
    ASSERT_NE(pools, nullptr);
    EXPECT_EQ(pools->m_textures.capacity(), c.used) << c.value;
    EXPECT_EQ(pools->m_buffers.capacity(), c.used) << c.value;
    EXPECT_EQ(pools->m_nodes.size(), 512u) << c.value;  // node_cache left at its default
    int warnings = 0;
    for (const filetest::LogLine& line : filetest::Logged())
      if (line.msg.find("Cache size") != std::string::npos) {
        ++warnings;
        EXPECT_NE(line.msg.find(std::to_string(c.used)), std::string::npos) << line.msg;
      }
    EXPECT_EQ(warnings, c.warned ? 2 : 0) << c.value;  // one per key
    EXPECT_TRUE(!c.warned || filetest::LoggedContaining("\"texture_cache\"")) << c.value;
    // The planet starts and refines all the same.
    planet->m_visibility_camera.Setup(0, 0, 3, 0, -90, 0, 53, 1, 0, 0, 1e-4, INFINITY);
    planet->m_pixels_per_radian = 100;
    planet->Subdivide();
    EXPECT_FALSE(planet->m_draw_list.empty());
    delete planet;
  }
}

TEST_F(PlanetFixture, StartsWithItsDefaults) {
  EXPECT_EQ(planet->m_tile_load_slots, 4u);
  EXPECT_EQ(planet->m_layer_load_slots, 4u);
  EXPECT_EQ(planet->m_subdivision_threshold, 384.0);
  EXPECT_EQ(global::root_node, &planet->m_root);
  EXPECT_NE(global::layer_mgr, nullptr);
  EXPECT_NE(planet->m_pointlabeler, nullptr);
  EXPECT_NE(planet->m_hingedlabeler, nullptr);
  EXPECT_EQ(base::ENode::m_tile_load_slots, &planet->m_tile_load_slots);
}

TEST_F(PlanetFixture, DestructionLeavesNoDanglingGlobals) {
  delete planet;
  planet = nullptr;
  EXPECT_EQ(global::active_planet, nullptr);
  EXPECT_EQ(global::root_node, nullptr);
  // The layer manager lives on, holding nothing of the destroyed planet.
  EXPECT_EQ(global::layer_mgr, &VectorLayer::LayerMgr::Get());
  EXPECT_EQ(VectorLayer::CurrentLoadQueue().slots, nullptr);
  EXPECT_EQ(VectorLayer::CurrentLoadQueue().list, nullptr);
  EXPECT_EQ(VectorLayer::CurrentLoadQueue().root_tile, nullptr);
  EXPECT_EQ(VectorLayer::LayerMgr::Get().m_point_labeler, nullptr);
  EXPECT_EQ(base::ENode::m_nodemgr, nullptr);
  EXPECT_EQ(base::ENode::m_tile_load_slots, nullptr);
  // A restart published now reaches no planet.
  global::event_mgr->Publish("LocalServer.Restart");
}

TEST_F(PlanetFixture, ElevationKeepsThePolesApartAndWrapsLongitude) {
  EXPECT_EQ(planet->GetElevation(Vector2<double>(0.3, 0.2)), 1.0);
  // Terrain arrives parent first: the two level-1 nodes at sea level, then
  // level-2 nodes north-west (id 7), south-west (id 5), north-east (id 11).
  GiveTerrain(Reach(1), 0.0);
  GiveTerrain(Reach(2), 0.0);
  GiveTerrain(Reach(7), 1000.0);
  GiveTerrain(Reach(5), -500.0);
  GiveTerrain(Reach(11), 2000.0);
  struct Case {
    double lon, lat, metres;
  } cases[] = {
      {-2.0, M_PI / 2, 1000.0},  // the north pole is not looked up at the south pole
      {-2.0, 1.6, 1000.0},       // beyond it: clamped, not wrapped to -1.54
      {-2.0, -M_PI / 2, -500.0},     {-2.0, -1.6, -500.0}, {3.5, 0.5, 1000.0},  // 3.5 - 2 pi, in the west
      {3.5 - 2 * M_PI, 0.5, 1000.0}, {1.0, 0.5, 2000.0},   {1.0 + 4 * M_PI, 0.5, 2000.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(planet->GetElevation(Vector2<double>(c.lon, c.lat)), 1.0 + c.metres * kMetre, 1e-12)
        << c.lon << ", " << c.lat;
  EXPECT_EQ(planet->GetElevation(Vector2<double>(NAN, 0.0)), 1.0);
  EXPECT_EQ(planet->GetElevation(Vector2<double>(0.0, INFINITY)), 1.0);
}

TEST_F(PlanetFixture, RestartDropsEveryTile) {
  GiveTerrain(Reach(1), 0.0);
  base::ENode* n = Reach(7);
  GiveTerrain(n, 1000.0);
  EXPECT_GT(planet->GetElevation(Vector2<double>(-2.0, 1.0)), 1.0);
  planet->m_fading_factor = 0.5f;
  global::event_mgr->Publish("LocalServer.Restart");
  EXPECT_EQ(planet->m_fading_factor, 0.0f);
  EXPECT_EQ(n->elevation(), nullptr);
  EXPECT_EQ(planet->GetElevation(Vector2<double>(-2.0, 1.0)), 1.0);
}

// A query that counts samples later (-1 until `ready`).
struct FakeQuery : IOcclusionQuery {
  bool Begin() override { return true; }
  bool End() override { return true; }
  unsigned GetVisibleSampleCount(bool) override { return ready ? samples : ~0u; }
  bool ready = false;
  unsigned samples = 0;
};
struct QueryDevice : test::ViewportDevice {
  IOcclusionQuery* CreateOcclusionQuery() override { return new FakeQuery(); }
};

TEST_F(PlanetFixture, OcclusionHarvestStopsAtTheFirstPendingCount) {
  QueryDevice queries;
  global::gl = &queries;
  base::ENode* a = Reach(5);
  base::ENode* b = Reach(6);
  const unsigned root_refs = planet->m_root.m_refcount;
  auto* qa = static_cast<FakeQuery*>(planet->m_occlusion.GetOcclusion(a));
  auto* qb = static_cast<FakeQuery*>(planet->m_occlusion.GetOcclusion(b));
  ASSERT_NE(qa, nullptr);
  EXPECT_EQ(a->m_refcount, 1u);
  EXPECT_EQ(planet->m_root.m_refcount, root_refs + 2);  // pinned with its ancestors

  qb->ready = true;  // the second is in, the first is not: both wait
  planet->m_occlusion.UpdateOcclusion();
  EXPECT_EQ(planet->m_occlusion.m_pending.size(), 2u);
  EXPECT_EQ(b->m_seen, 1u);

  qa->ready = true;
  qa->samples = 0;
  qb->samples = 12;
  planet->m_occlusion.UpdateOcclusion();
  EXPECT_TRUE(planet->m_occlusion.m_pending.empty());
  EXPECT_EQ(a->m_seen, 0u);
  EXPECT_EQ(b->m_seen, 1u);
  EXPECT_EQ(a->m_refcount, 0u);
  EXPECT_EQ(planet->m_root.m_refcount, root_refs);
  EXPECT_EQ(planet->m_occlusion.m_free.size(), 2u);
  // A free query is used again.
  EXPECT_EQ(planet->m_occlusion.GetOcclusion(a), qb);
  planet->m_occlusion.Clear();
  global::gl = &device;
}

// Each drawn tile gets its own layer texture; one that still holds its
// tile's drape stays with it, whatever order the tiles are drawn in, so a
// settled view repaints nothing.
TEST_F(PlanetFixture, DrawnTilesKeepTheLayerTexturesHoldingTheirDrape) {
  base::ENode* a = Reach(5);
  base::ENode* b = Reach(6);
  base::ENode* c = Reach(7);
  auto draw = [this](std::initializer_list<base::ENode*> nodes) {
    planet->m_draw_list.clear();
    for (base::ENode* n : nodes) planet->m_draw_list.push_back(n);
  };
  draw({a, b, c});
  planet->PrepareLayerTextures();
  ASSERT_NE(a->m_layer_texture, nullptr);
  EXPECT_NE(a->m_layer_texture, b->m_layer_texture);
  EXPECT_NE(b->m_layer_texture, c->m_layer_texture);
  EXPECT_NE(a->m_layer_texture, c->m_layer_texture);
  // a's texture is painted with a's drape.
  auto* painted = static_cast<VectorLayer::LayerTexture*>(a->m_layer_texture);
  painted->AppendPoly(nullptr, 0xff0000ffu);
  EXPECT_EQ(painted->Prepare(a->m_id), ILayerTexture::kUniform);

  // The next frame draws c before a: a still gets its own texture back.
  draw({c, a});
  planet->PrepareLayerTextures();
  EXPECT_EQ(a->m_layer_texture, painted);
  EXPECT_NE(c->m_layer_texture, painted);
  ASSERT_NE(c->m_layer_texture, nullptr);
  planet->m_draw_list.clear();
}

}  // namespace
