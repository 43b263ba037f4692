// Refinement and the draw list on the real tile-tree nodes: the split rule
// at the projected-size threshold, unseen nodes, the layer-level flag, which
// nodes are drawn and in which order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "quillmoor/client/planet/test/planet.fixture.h"
#include "quillmoor/client/planet/test/visited.nodes.h"

namespace {

using clienttest::PlanetFixture;

class SubdivideTest : public PlanetFixture {
 protected:
  // The angle (radians) the node spans as seen from the visibility camera.
  double AngleOf(base::ENode* n) {
    n->recompute_projected_size(Eye(), 1e9);
    return n->m_projected_size / 1e9;
  }
  std::vector<base::ENode*> Visited() { return clienttest::VisitedNodes(&planet->m_root); }
  std::vector<uint64_t> DrawnIds() {
    std::vector<uint64_t> ids;
    for (base::ENode* n : planet->m_draw_list) ids.push_back(n->m_id);
    return ids;
  }
  void Subdivide() {
    planet->m_draw_list.clear();
    planet->Subdivide();
  }
};

TEST_F(SubdivideTest, SplitsAtTheExactProjectedSize) {
  LookDownAt(45, 20, 3.0);
  planet->m_pixels_per_radian = 1.0;
  Subdivide();
  // The level-2 node under the camera.
  base::ENode* n = &planet->m_root;
  const Vector2<double> nadir(45 * M_PI / 180, 20 * M_PI / 180);
  while (n->m_level < 2) n = static_cast<base::ENode*>(n->m_children[n->get_child_index(nadir)]);
  ASSERT_NE(n, nullptr);
  const double angle = AngleOf(n);
  ASSERT_GT(angle, 0.1);

  struct Case {
    double threshold;
    unsigned size;
    bool leaf;
  } cases[] = {{384.0, 384, true},  {384.0, 385, false}, {512.0, 512, true},
               {512.0, 513, false}, {384.0, 100, true},  {384.0, 2000, false}};
  for (const Case& c : cases) {
    planet->SetSubdivisionThreshold(c.threshold);
    planet->m_pixels_per_radian = (c.size + 0.5) / angle;
    Subdivide();
    ASSERT_EQ(n->m_projected_size, c.size);
    EXPECT_EQ(n->m_leaf, c.leaf ? 1u : 0u) << c.threshold << " " << c.size;
    EXPECT_EQ(n->m_traversed != 0, !c.leaf) << c.threshold << " " << c.size;
  }
}

TEST_F(SubdivideTest, LevelsZeroAndOneSplitWhileSeen) {
  LookDownAt(-30, 10, 3.0);
  planet->m_pixels_per_radian = 1e-6;  // every size 0
  Subdivide();
  std::vector<base::ENode*> visited = Visited();
  unsigned leaves = 0;
  for (base::ENode* n : visited) {
    EXPECT_EQ(n->m_projected_size, 0u);
    EXPECT_EQ(n->m_leaf, n->m_level >= 2 ? 1u : 0u) << "level " << int(n->m_level);
    if (n->m_leaf) {
      EXPECT_EQ(n->m_leaf_index, leaves++);
    }
  }
  EXPECT_EQ(planet->m_leaf_count, leaves);
  EXPECT_GE(leaves, 4u);

  // An unseen node is a leaf whatever its level and size.
  planet->m_root.m_children[1]->m_seen = 0;
  Subdivide();
  EXPECT_EQ(planet->m_root.m_children[1]->m_leaf, 1u);
  EXPECT_EQ(planet->m_root.m_children[1]->m_traversed, 0u);
  EXPECT_EQ(planet->m_root.m_children[0]->m_leaf, 0u);
  planet->m_root.m_seen = 0;
  Subdivide();
  EXPECT_EQ(planet->m_root.m_leaf, 1u);
  EXPECT_EQ(planet->m_leaf_count, 1u);
  EXPECT_EQ(DrawnIds(), std::vector<uint64_t>{0});
}

// On every branch the shallowest node of at most twice the threshold
// carries the layer-level flag, and no other node does.
TEST_F(SubdivideTest, LayerLevelOnTheShallowestSmallNodeOfEachBranch) {
  LookDownAt(10, 40, 1.3);
  planet->m_pixels_per_radian = 3000;
  Subdivide();
  std::vector<base::ENode*> visited = Visited();
  ASSERT_GE(visited.size(), 10u);
  unsigned flagged = 0;
  for (base::ENode* n : visited) {
    bool ancestor_small = false;
    for (base::ENode* a = n->parent(); a; a = a->parent())
      if (a->m_projected_size <= 2 * 384.0) ancestor_small = true;
    const bool want = n->m_projected_size <= 2 * 384.0 && !ancestor_small;
    EXPECT_EQ(n->m_layer_level, want ? 1u : 0u) << n->m_id << " size " << n->m_projected_size;
    flagged += n->m_layer_level;
  }
  EXPECT_GT(flagged, 1u);
}

TEST_F(SubdivideTest, NodesWithoutDataOfTheirOwnAreNotDrawn) {
  LookDownAt(-100, 30, 3.0);
  planet->m_pixels_per_radian = 1.0;
  Subdivide();
  // Nothing holds data: the root stands for the whole globe.
  EXPECT_EQ(DrawnIds(), std::vector<uint64_t>{0});
  EXPECT_EQ(planet->m_root.m_drawn, 1u);

  // Terrain in one level-2 node: it and its traversed siblings are drawn,
  // the other level-1 node stands for its half, the ancestors are not drawn.
  base::ENode* west = static_cast<base::ENode*>(planet->m_root.m_children[0]);
  base::ENode* n = static_cast<base::ENode*>(west->m_children[0]);
  GiveTerrain(n, 0.0);
  Subdivide();
  std::vector<uint64_t> drawn = DrawnIds(), want;
  for (unsigned c = 0; c < 4; ++c)
    if (west->is_child_traversed(c)) want.push_back(west->m_children[c]->m_id);
  want.push_back(planet->m_root.m_children[1]->m_id);
  std::sort(drawn.begin(), drawn.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(drawn, want);
  EXPECT_EQ(west->m_drawn, 0u);
  EXPECT_EQ(planet->m_root.m_drawn, 0u);
  EXPECT_EQ(n->m_drawn, 1u);
}

// The children of a parent whose children all hold terrain are drawn nearest
// first, by the parent's split mode and the camera's side of its centre.
TEST_F(SubdivideTest, DrawsNearestChildFirst) {
  // A level-3 node split by latitude (near the pole); the root splits by
  // longitude and the level-1 nodes in four.
  uint64_t stacked = 0;
  for (uint64_t id = base::g_offset_table[3]; id < base::g_offset_table[4] && !stacked; ++id)
    if (base::Node::compute_split_mode(base::Node::compute_region(id, false), 3) == base::Node::kStacked) stacked = id;
  ASSERT_NE(stacked, 0u);
  struct Case {
    uint64_t parent;
    unsigned mode;
    double east, north;  // the camera's offset from the parent's centre, in quarter spans
    std::vector<unsigned> order;
  } cases[] = {
      {1, 3, -1, -1, {0, 1, 2, 3}}, {1, 3, 1, -1, {1, 3, 0, 2}}, {1, 3, -1, 1, {2, 0, 3, 1}},
      {1, 3, 1, 1, {3, 2, 1, 0}},   {0, 2, -1, 0, {0, 1}},       {0, 2, 1, 0, {1, 0}},
      {stacked, 1, 0, -1, {0, 1}},  {stacked, 1, 0, 1, {1, 0}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    base::ENode* p = Reach(c.parent);
    ASSERT_EQ(p->m_split_mode == 0 ? base::Node::compute_split_mode(p->m_region, p->m_level) : p->m_split_mode, c.mode);
    const Vector2<double> centre = p->m_region.Center();
    const Vector2<double> quarter = (p->m_region.max - p->m_region.min) * 0.25;
    const double lon = (centre.x + c.east * quarter.x) * 180 / M_PI;
    const double lat = (centre.y + c.north * quarter.y) * 180 / M_PI;
    LookDownAt(lon, lat, 4.0);
    const unsigned count = p->create_children();
    for (unsigned i = 0; i < count; ++i) GiveTerrain(static_cast<base::ENode*>(p->m_children[i]), 0.0);
    planet->m_pixels_per_radian = p->m_level < 2 ? 1.0 : 1000.0 / AngleOf(p);
    Subdivide();
    std::vector<unsigned> order;
    for (base::ENode* n : planet->m_draw_list)
      if (n->parent() == p) order.push_back(n->get_index_in_parent());
    EXPECT_EQ(order, c.order) << "parent " << c.parent << " camera " << c.east << ", " << c.north;
  }
}

// Terrain far beyond any on earth is a failed load, and the root keeps the
// sane range it had. Bounds that are absurd all the same (set by hand here:
// no tile gives them now) still let each pass end within the node cache, on
// the same nodes every frame, instead of making and evicting nodes forever.
TEST_F(SubdivideTest, AbsurdTerrainSettles) {
  const double pixels_per_radian = 460 / (53 * M_PI / 180);
  LookDownAt(10, 45, 1.08);
  planet->m_pixels_per_radian = pixels_per_radian;
  enodetest::LoadElevationTile(&planet->m_root, -1e9, 1e9, [](unsigned r, unsigned) { return r % 2 ? 1.0 : -1.0; });
  EXPECT_TRUE(std::isfinite(planet->m_root.m_elevation.max));
  EXPECT_LT(planet->m_root.m_elevation.max, 1.01);
  EXPECT_GT(planet->m_root.m_elevation.min, 0.99);

  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Range<double> range;  // earth radii
  } cases[] = {{"+-1e9 m", Range<double>(1 - 157, 1 + 157)},
               {"not a number", Range<double>(nan, nan)},
               {"infinite", Range<double>(-inf, inf)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    LookDownAt(10, 45, 1.08);
    planet->m_pixels_per_radian = pixels_per_radian;
    // Nodes below without terrain of their own take their bounds from the
    // root's grid over the root's range.
    GiveTerrain(&planet->m_root, 0.0);
    planet->m_root.m_elevation = c.range;
    planet->m_root.recompute_bounding_volumes();
    std::set<uint64_t> first;
    size_t made = 0;
    for (int frame = 0; frame < 5; ++frame) {
      Subdivide();
      std::vector<base::ENode*> visited = Visited();
      EXPECT_LE(visited.size(), 512u);
      std::set<uint64_t> ids;
      for (base::ENode* n : visited) ids.insert(n->m_id);
      if (frame == 1) {
        first = ids;
        made = base::ENode::m_nodemgr->m_nodes.size();
      }
      if (frame > 1) {
        EXPECT_EQ(ids, first) << "frame " << frame;
        EXPECT_EQ(base::ENode::m_nodemgr->m_nodes.size(), made) << "frame " << frame;
      }
    }
  }
}

}  // namespace
