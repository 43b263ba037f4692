// The node manager's pools on the NullGL double: least recently used reuse
// of textures and buffers, node eviction and recycling.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "framework/core/global.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/system/memory.h"
#include "framework/framework/test/null.gl.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/node/node.mgr.h"

namespace {

using base::Node;
using base::NodeMgr;

class Pools : public ::testing::Test {
 protected:
  void SetUp() override { global::gl = &m_gl; }
  void TearDown() override {
    global::gl = nullptr;
    global::rscmgr = nullptr;
  }
  test::NullGL m_gl;
};

TEST_F(Pools, TexturesAreMadeWhenFirstHandedOutAndReusedLeastRecentlyUsedFirst) {
  NodeMgr mgr(0, 2, 0);
  EXPECT_EQ(m_gl.textures.made.size(), 0u) << "no GL storage before a texture is wanted";
  auto a = mgr.GetFreeTexture();
  EXPECT_EQ(m_gl.textures.made.size(), 1u);
  auto b = mgr.GetFreeTexture();
  ASSERT_EQ(m_gl.textures.made.size(), 2u);
  for (test::NullTexture* t : m_gl.textures.made) {
    ASSERT_EQ(t->creates.size(), 1u);
    EXPECT_EQ(t->creates[0].format, 2u);  // RGBA: imagery is not compressed
    EXPECT_EQ(t->creates[0].width, 256);
    EXPECT_EQ(t->creates[0].height, 256);
  }
  ASSERT_TRUE(a.is_current() && b.is_current());
  EXPECT_EQ(a.get()->m_texture, m_gl.textures.made[0]);  // index order first
  EXPECT_EQ(b.get()->m_texture, m_gl.textures.made[1]);
  a.touch();  // b is now the least recently used
  auto c = mgr.GetFreeTexture();
  EXPECT_EQ(c.entry, b.entry);
  EXPECT_FALSE(b.is_current());  // its holder notices on next use
  EXPECT_EQ(b.get(), nullptr);
  EXPECT_TRUE(a.is_current());
  // A released entry goes first, before any in use.
  a.release();
  EXPECT_FALSE(a.is_current());
  c.touch();
  auto d = mgr.GetFreeTexture();
  EXPECT_EQ(d.entry, a.entry);
  // Released entries tie at 0: the lowest index wins.
  d.release();
  c.release();
  auto e = mgr.GetFreeTexture();
  EXPECT_EQ(e.entry, &mgr.m_textures.entry(0));
  EXPECT_EQ(m_gl.textures.made.size(), 2u);  // nothing new on the GL side
}

// A view that keeps a few tiles while others come and go holds as many
// objects as it uses at once, not as many as the pool has room for: a long
// run over the globe otherwise fills every pool to capacity, one new GL
// object (a 256 KiB texture) at a time.
TEST_F(Pools, ReleasedEntriesAreReusedBeforeNewOnesAreMade) {
  NodeMgr mgr(0, 8, 8);
  auto kept = mgr.GetFreeTexture();
  for (int i = 0; i < 20; ++i) {
    auto texture = mgr.GetFreeTexture();
    auto buffer = mgr.GetFreeBuffer();
    texture.release();
    buffer.release();
  }
  EXPECT_TRUE(kept.is_current());
  EXPECT_EQ(mgr.m_textures.count(), 2u);
  EXPECT_EQ(m_gl.textures.made.size(), 2u);
  EXPECT_EQ(mgr.m_buffers.count(), 1u);
  // A use given back without a release (a holder's set_unused) is reused
  // the same way.
  auto a = mgr.GetFreeTexture();
  mgr.m_textures.set_unused(a.entry);
  EXPECT_EQ(mgr.GetFreeTexture().entry, a.entry);
  EXPECT_EQ(mgr.m_textures.count(), 2u);
}

// The pool keeps its entries in use order so that a hand-out takes the
// least recently used without a scan. Under random hand-outs, touches,
// releases and uses given back, every hand-out must take the entry the
// plain scan picks: the smallest last_use, the first of equals.
TEST(PoolOrder, EveryHandOutTakesTheEntryTheScanPicks) {
  std::mt19937 random(32);
  for (unsigned capacity : {1u, 2u, 5u, 32u}) {
    base::object_managerLM<int> pool(capacity);
    std::vector<base::managed_object_accessorLM<int>> held;
    for (int step = 0; step < 20000; ++step) {
      const unsigned op = random() % 10;
      if (op < 4 || held.empty()) {
        // A new entry is made only while there is room and none is released.
        const base::managed_objectLM<int>* expected = nullptr;
        bool released = false;
        for (unsigned i = 0; i < pool.count(); ++i) released |= pool.entry(i).last_use == 0;
        if (pool.count() == capacity || released) {
          expected = &pool.entry(0);
          for (unsigned i = 1; i < pool.count(); ++i)
            if (pool.entry(i).last_use < expected->last_use) expected = &pool.entry(i);
        }
        const auto a = pool.create();
        ASSERT_TRUE(a.is_current());
        if (expected) {
          ASSERT_EQ(a.entry, expected) << "capacity " << capacity << ", step " << step;
        }
        held.push_back(a);
        if (held.size() > 3 * capacity) held.erase(held.begin());
      } else if (op < 8) {
        held[random() % held.size()].touch();
      } else if (op < 9) {
        held[random() % held.size()].release();
      } else {
        // The feature's way of giving its slot back: the use only.
        auto& a = held[random() % held.size()];
        if (a.is_current()) pool.set_unused(a.entry);
      }
    }
  }
}

TEST_F(Pools, NoHandedOutEntryHasGenerationZero) {
  base::object_managerLM<int> pool(1);
  auto a = pool.create();
  EXPECT_NE(a.generation, 0u);
  a.release();
  // Fault mended: a released entry (generation 0) never matches an accessor,
  // even one holding generation 0.
  base::managed_object_accessorLM<int> zero;
  zero.entry = a.entry;
  EXPECT_FALSE(zero.is_current());
  base::object_managerLM<int> none(0);
  EXPECT_EQ(none.create().entry, nullptr);
}

TEST_F(Pools, CompressedImageryMakesRgbTextures) {
  core::ResourceMgr config;
  config.AddGlobal("compress_imagery", "true");
  global::rscmgr = &config;
  NodeMgr mgr(0, 1, 0);
  mgr.GetFreeTexture();
  ASSERT_EQ(m_gl.textures.made.size(), 1u);
  EXPECT_EQ(m_gl.textures.made[0]->creates[0].format, 12u);
  config.AddGlobal("compress_imagery", "false");  // read once: no change now
  NodeMgr again(0, 1, 0);
  again.GetFreeTexture();
  EXPECT_EQ(m_gl.textures.made[1]->creates[0].format, 12u);
}

TEST_F(Pools, BuffersHoldTheMeshWithItsSkirts) {
  {
    NodeMgr mgr(0, 0, 3);
    EXPECT_EQ(m_gl.buffers.size(), 0u) << "no GL storage before a buffer is wanted";
    auto a = mgr.GetFreeBuffer();
    auto b = mgr.GetFreeBuffer();
    ASSERT_EQ(m_gl.buffers.size(), 2u);
    for (test::NullBuffer* nb : m_gl.buffers) {
      EXPECT_EQ(nb->setups, 1);
      EXPECT_EQ(nb->usage, 3u);
      EXPECT_EQ(nb->size, 35u * 35 * 16);
      EXPECT_EQ(nb->loads, 0);
    }
    a.get()->m_buffer->Load(100, nullptr);
    EXPECT_EQ(m_gl.buffers[0]->loads, 1);
    EXPECT_EQ(m_gl.buffers[0]->loaded_bytes, 100u);
    // Recycling a made entry makes nothing new, though the third entry is
    // still to be made.
    a.release();
    auto c = mgr.GetFreeBuffer();
    EXPECT_EQ(c.entry, a.entry) << "a released entry goes before a new one";
    EXPECT_EQ(c.get()->m_buffer, m_gl.buffers[0]);
    EXPECT_EQ(m_gl.buffers.size(), 2u);
    // With none released, the room left is used.
    auto d = mgr.GetFreeBuffer();
    EXPECT_EQ(d.entry, b.entry + 1);
    EXPECT_EQ(m_gl.buffers.size(), 3u);
  }
  EXPECT_EQ(m_gl.destroyed_buffers, 3);
  {
    // Only the buffers made are destroyed with the pool.
    NodeMgr mgr(0, 0, 5);
    mgr.GetFreeBuffer();
  }
  EXPECT_EQ(m_gl.buffers.size(), 4u);
  EXPECT_EQ(m_gl.destroyed_buffers, 4);
  EXPECT_EQ(m_gl.textures.made.size(), 0u);
}

// A tree node that takes its children from the manager and gives them back
// (the terrain node does the same).
NodeMgr* g_mgr;
struct PoolNode : Node {
  Node* create() override { return g_mgr->GetFreeNode(); }
  void update_timestamp() override { m_timestamp = g_mgr->m_frame; }
  void release_child(unsigned i, bool flag) override {
    Node* c = m_children[i];
    if (!c) return;
    for (unsigned j = 0; j < 4; ++j) c->release_child(j, flag);
    c->release_self(flag);
    m_children[i] = nullptr;
    if (flag) g_mgr->RecycleNode(c);
  }
};
Node* MakePoolNode() { return mem::make<PoolNode>(); }

class NodePool : public Pools {
 protected:
  void TearDown() override {
    delete m_mgr;
    g_mgr = nullptr;
    Pools::TearDown();
  }
  void Start(unsigned nodes) {
    m_mgr = new NodeMgr(nodes, 0, 0, MakePoolNode);
    g_mgr = m_mgr;
    m_root = m_mgr->GetFreeNode();
    m_root->setup_root();
    m_root->update_timestamp();
  }
  // Frame 0: the root, its halves, the west half's four quadrants (5 to 8)
  // and node 5's four children (21 to 24): 11 nodes.
  void Build() {
    m_root->create_children();
    m_root->m_children[0]->create_children();
    m_root->m_children[0]->m_children[0]->create_children();
  }
  Node* Find(uint64_t id) { return Node::find_node(m_root, id); }
  void Touch(std::initializer_list<uint64_t> ids) {
    for (uint64_t id : ids) Find(id)->update_timestamp();
  }
  NodeMgr* m_mgr = nullptr;
  Node* m_root = nullptr;
};

TEST_F(NodePool, FreeListFirstThenNewNodesWhenAllAreInUse) {
  Start(8);
  EXPECT_EQ(m_mgr->m_nodes.size(), 8u);
  EXPECT_EQ(m_mgr->m_free.size(), 7u);
  m_root->create_children();
  m_root->m_children[0]->create_children();
  EXPECT_EQ(m_mgr->m_free.size(), 1u);
  // Every node was touched this frame: the last free node, then new ones.
  m_root->m_children[1]->create_children();
  EXPECT_EQ(m_mgr->m_free.size(), 0u);
  EXPECT_EQ(m_mgr->m_nodes.size(), 11u);  // beyond the configured 8
  for (unsigned i = 0; i < 4; ++i) EXPECT_NE(m_root->m_children[1]->m_children[i], nullptr);
  EXPECT_EQ(m_mgr->IncTimeStamp(), 1u);
  EXPECT_EQ(m_mgr->IncTimeStamp(), 2u);
}

TEST_F(NodePool, EvictionTakesTheWholeSubtree) {
  Start(11);
  Build();
  ASSERT_EQ(m_mgr->m_free.size(), 0u);
  Node* five = Find(5);
  m_mgr->IncTimeStamp();
  Touch({0, 1, 2, 6, 7, 8, 21, 22, 23, 24});  // all but node 5
  Node* n = m_mgr->GetFreeNode();
  EXPECT_EQ(n, five);  // recycled last, so handed out first
  EXPECT_EQ(Find(1)->m_children[0], nullptr);
  EXPECT_EQ(m_mgr->m_free.size(), 4u);  // its four children
  EXPECT_EQ(m_mgr->m_nodes.size(), 11u);
  for (Node* f : m_mgr->m_free) EXPECT_EQ(f->m_id, 0u);  // reset
}

TEST_F(NodePool, TheDeepestOfTheOldestGoesFirstAndPinnedNodesStay) {
  Start(11);
  Build();
  m_mgr->IncTimeStamp();
  Touch({0, 1, 2, 6, 7, 8});  // node 5 (level 2) and 21-24 (level 3) are old
  // Among equals the first in the list of all nodes goes first.
  std::vector<Node*> order;
  for (Node* n : m_mgr->m_nodes)
    if (n->m_level == 3) order.push_back(n);
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(m_mgr->GetFreeNode(), order[0]);
  order[1]->add_refcount(1);  // pins it and its ancestors, node 5 among them
  EXPECT_EQ(m_mgr->GetFreeNode(), order[2]);
  EXPECT_EQ(m_mgr->GetFreeNode(), order[3]);
  EXPECT_EQ(order[1]->m_parent, Find(5));
  EXPECT_EQ(Find(5)->m_parent, Find(1));
  EXPECT_EQ(m_mgr->m_nodes.size(), 11u);
}

}  // namespace
