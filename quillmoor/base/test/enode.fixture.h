#pragma once
// A tree of drawn nodes over the NullGL double, with the node manager and
// the planet's load-slot counter the nodes report to.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/framework/test/null.gl.h"
#include "quillmoor/base/imagery/terrain.image.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/base/node/node.mgr.h"

namespace enodetest {

inline base::Node* MakeENode() { return mem::make<base::ENode>(); }

// Splits down from root to the node with this id and returns it.
inline base::ENode* ReachNode(base::Node* root, uint64_t id) {
  qm::vector<uint8_t> digits;
  base::Node::compute_index_path(digits, id, 0);
  base::Node* n = root;
  for (size_t i = digits.size(); i-- > 0;) {
    n->create_children();
    n = n->m_children[digits[i]];
  }
  return static_cast<base::ENode*>(n);
}

// Completes a load of the node's elevation tile: the grid f(row, col), row 0
// north, in [-1, 1] over the range [lo, hi] metres (no grid when lo == hi).
// The node manager must be set.
template <typename F>
void LoadElevationTile(base::ENode* n, double lo, double hi, F f, bool terminal = false, unsigned mask = 0) {
  n->SetStacks();
  n->elevation()->set_loading();
  auto* p = mem::make<base::ENode::PostProcessor>(n, n->elevation()->m_id, true);
  p->m_range = Range<double>(lo, hi);
  p->m_eif.Set(4, terminal, false);
  p->m_header.SetChildMask(mask);
  if (lo < hi) {
    p->m_image.Create(base::TerrainImage);
    for (unsigned r = 0; r < 33; ++r) {
      float* row = reinterpret_cast<float*>(p->m_image.Map(r));
      for (unsigned c = 0; c < 33; ++c) row[c] = float(f(r, c));
    }
  }
  p->Complete(3);
  mem::_do_free(p);
}

class ENodeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    global::gl = &m_gl;
    m_mgr = new base::NodeMgr(0, 4, 4, MakeENode);
    base::ENode::m_nodemgr = m_mgr;
    base::ENode::m_tile_load_slots = &m_slots;
    m_root.setup_root();
  }
  void TearDown() override {
    m_root.release_children(true);
    m_root.release_self(false);
    delete m_mgr;
    base::ENode::m_nodemgr = nullptr;
    base::ENode::m_tile_load_slots = nullptr;
    global::gl = nullptr;
  }
  base::ENode* Reach(uint64_t id) { return ReachNode(&m_root, id); }
  template <typename F>
  void LoadElevation(base::ENode* n, double lo, double hi, F f, bool terminal = false, unsigned mask = 0) {
    LoadElevationTile(n, lo, hi, f, terminal, mask);
  }
  test::NullGL m_gl;
  base::NodeMgr* m_mgr = nullptr;
  unsigned m_slots = 0;
  base::ENode m_root;
};

}  // namespace enodetest
