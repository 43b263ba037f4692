// The planet's tile loads: the budget of four, the order and priorities they
// are issued in, the slot every outcome gives back, a paused server, and
// quiet frames once everything has arrived. On the real tile-tree nodes and
// the real server class with its load entry points watched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/system/memory.h"
#include "quillmoor/client/planet/test/planet.fixture.h"
#include "quillmoor/localserver/localserver.h"
#include "quillmoor/localserver/test/tile.fixture.h"

namespace {

using clienttest::PlanetFixture;

// The server's tile entry watched: a running server keeps each load and
// completes it in its next Update with `result`, after handing it bytes
// that decode (flat terrain, a small raw image); a paused one refuses as
// the real server does.
struct WatchedServer : server::LocalServer {
  struct Load {
    base::Node* node;
    unsigned stack;
    bool terrain;
    uint32_t priority;
    uint32_t size;
  };
  void LoadImagery(base::Node* node, unsigned stack, bool terrain, IPostProcessor* p, bool composite) override {
    if (IsPaused()) {
      ++refused;
      LocalServer::LoadImagery(node, stack, terrain, p, composite);
      return;
    }
    loads.push_back({node, stack, terrain, p->m_priority, node->m_projected_size});
    pending.push_back(p);
  }
  void Update() override {
    for (IPostProcessor* p : pending) {
      if (result == 3) {
        const std::string bytes = terrain_bytes(p) ? servertest::TerrainEif(1) : servertest::RawEif(4, 4);
        p->PostProcess(TileHeader(), bytes.data(), unsigned(bytes.size()));
      }
      p->Complete(result);
      mem::unmake(p);
    }
    pending.clear();
  }
  static bool terrain_bytes(IPostProcessor* p) { return static_cast<base::ENode::PostProcessor*>(p)->m_elevation; }

  std::vector<Load> loads;
  std::vector<IPostProcessor*> pending;
  unsigned result = 3;
  int refused = 0;
};

class LoadsTest : public PlanetFixture {
 protected:
  void SetUp() override {
    PlanetFixture::SetUp();
    server = mem::make<WatchedServer>();
    global::local_server = server;
  }
  void TearDown() override {
    server->result = 2;
    server->Update();
    global::local_server = nullptr;
    mem::_do_free(server);
    PlanetFixture::TearDown();
  }
  // Ten level-3 nodes with terrain, each wanting its imagery, of these sizes.
  std::vector<base::ENode*> TenNodes() {
    const unsigned sizes[10] = {30, 70, 10, 90, 50, 20, 80, 40, 100, 60};
    std::vector<base::ENode*> nodes;
    for (unsigned i = 0; i < 10; ++i) {
      base::ENode* n = Reach(base::g_offset_table[3] + i);
      GiveTerrain(n, 0.0);
      n->m_projected_size = sizes[i];
      nodes.push_back(n);
    }
    return nodes;
  }
  // One frame's refinement and loads, then the server's completions.
  unsigned Frame() {
    const size_t before = server->loads.size();
    base::ENode::load_priority = 0;
    planet->m_draw_list.clear();
    planet->Subdivide();
    planet->PushLoadRequests();
    planet->Update(Vector2<double>(0, 0));
    return unsigned(server->loads.size() - before);
  }
  WatchedServer* server = nullptr;
};

TEST_F(LoadsTest, FourOfTenLargestFirstAndEveryOutcomeGivesTheSlotBack) {
  using S = base::ImageryMinimalStack;
  struct Case {
    unsigned result;
    unsigned state;  // of the four nodes' imagery afterwards
  } cases[] = {{3, S::kComplete}, {4, S::kFailed}, {2, S::kUnknown}, {5, S::kLoading}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    std::vector<base::ENode*> nodes = TenNodes();
    ASSERT_EQ(planet->m_tile_load_slots, 4u);
    // The refinement pass asks node by node while slots last.
    for (base::ENode* n : nodes) n->RequestImageryAndTerrain(planet->m_load_list, planet->m_tile_load_slots);
    EXPECT_EQ(planet->m_tile_load_slots, 0u);
    base::ENode::load_priority = 0;
    planet->PushLoadRequests();
    ASSERT_EQ(server->loads.size(), 4u);
    EXPECT_TRUE(planet->m_load_list[0].empty());
    const unsigned want_sizes[4] = {90, 70, 30, 10};  // the first four that asked
    for (unsigned i = 0; i < 4; ++i) {
      EXPECT_EQ(server->loads[i].size, want_sizes[i]);
      EXPECT_EQ(server->loads[i].priority, i);
      EXPECT_FALSE(server->loads[i].terrain);
      EXPECT_EQ(server->loads[i].stack, static_cast<base::ENode*>(server->loads[i].node)->imagery(0)->m_id);
    }
    for (unsigned i = 4; i < 10; ++i) EXPECT_EQ(unsigned(nodes[i]->imagery(0)->m_state), unsigned(S::kUnknown));

    server->result = c.result;
    planet->Update(Vector2<double>(10, 20));
    EXPECT_EQ(planet->m_tile_load_slots, 4u) << "result " << c.result;
    EXPECT_EQ(planet->m_sun_position.x, 10.0);
    for (unsigned i = 0; i < 4; ++i)
      EXPECT_EQ(unsigned(nodes[i]->imagery(0)->m_state), c.state) << "result " << c.result << " node " << i;
  }
}

// A paused server refuses each load inside the call and completes it as
// cancelled: the slots are back before PushLoadRequests returns, and the
// nodes ask again next frame.
TEST_F(LoadsTest, PausedServerGivesEverySlotBackAtOnce) {
  server->SetPause(true);
  LookDownAt(20, 30, 2.0);
  planet->m_pixels_per_radian = 460 / (53 * M_PI / 180);
  // A fresh tree asks for the root's terrain and imagery first (its
  // descendants wait for them): the same two loads every frame.
  for (int frame = 0; frame < 3; ++frame) {
    const int before = server->refused;
    base::ENode::load_priority = 0;
    planet->m_draw_list.clear();
    planet->Subdivide();
    EXPECT_EQ(planet->m_tile_load_slots, 2u);
    planet->PushLoadRequests();
    EXPECT_EQ(server->refused - before, 2) << "frame " << frame;
    EXPECT_EQ(planet->m_tile_load_slots, 4u) << "frame " << frame;
  }
  EXPECT_TRUE(server->loads.empty());
  // No node is left waiting for a load that will never come.
  EXPECT_EQ(unsigned(planet->m_root.elevation()->m_state), unsigned(base::ElevationMinimalStack::kTemporary));
}

// Once every tile of an unchanged view has arrived, frames ask for nothing
// and every slot stays free.
TEST_F(LoadsTest, SettledViewIssuesNoRequests) {
  LookDownAt(-60, 35, 1.5);
  planet->m_pixels_per_radian = 460 / (53 * M_PI / 180);
  unsigned total = 0, frames = 0;
  while (frames < 500 && Frame() > 0) ++frames, total = unsigned(server->loads.size());
  ASSERT_LT(frames, 500u);
  EXPECT_GT(total, 8u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(planet->m_tile_load_slots, 4u);
  }
  // Every load was for a node of this view, each tile asked for once.
  for (size_t i = 0; i < server->loads.size(); ++i)
    for (size_t j = i + 1; j < server->loads.size(); ++j)
      EXPECT_FALSE(server->loads[i].node == server->loads[j].node &&
                   server->loads[i].terrain == server->loads[j].terrain);
}

TEST_F(LoadsTest, WithoutAServerLoadsEndAtOnce) {
  global::local_server = nullptr;
  LookDownAt(0, 0, 2.0);
  planet->m_pixels_per_radian = 100;
  planet->Subdivide();
  EXPECT_EQ(planet->m_tile_load_slots, 2u);
  planet->PushLoadRequests();
  EXPECT_EQ(planet->m_tile_load_slots, 4u);
  EXPECT_EQ(unsigned(planet->m_root.imagery(0)->m_state), unsigned(base::ImageryMinimalStack::kUnknown));
  global::local_server = server;
}

}  // namespace
