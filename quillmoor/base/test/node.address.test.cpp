// Tile addressing: ids, paths, regions and the split rule, checked against
// an independent walk of the tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>

#include "framework/core/system/memory.h"
#include "quillmoor/base/misc/geodesy.h"
#include "quillmoor/base/node/node.h"

namespace {

using base::Node;
typedef AABR<double> Region;

// These must be the same doubles that the root region is built from, because regions are compared
// bit for bit below.
const double kPi = 3.141592653589793;
const double kHalfPi = 1.5707963267948966;

// Ids number the tree level by level: the children of id are 4 * id + 1 to 4 * id + 4, so the
// level follows from the id alone. UINT64_MAX is three times the first id of level 32 and still
// below the first of level 33, hence 32.
TEST(NodeIds, LevelsParentsAndOffsets) {
  EXPECT_EQ(Node::compute_depth(0), 0u);
  for (uint64_t id = 1; id <= 4; ++id) EXPECT_EQ(Node::compute_depth(id), 1u);
  EXPECT_EQ(Node::compute_depth(5), 2u);
  EXPECT_EQ(Node::compute_depth(20), 2u);
  EXPECT_EQ(Node::compute_depth(21), 3u);
  EXPECT_EQ(Node::compute_depth(UINT64_MAX), 32u);
  // The first id of each level is (4^L - 1) / 3.
  uint64_t first = 0;
  for (unsigned level = 0; level < 16; ++level) {
    EXPECT_EQ(base::g_offset_table[level], first) << level;
    EXPECT_EQ(Node::compute_depth(first), level);
    // The id just before a level's first one is the last of the level above, so both sides of each
    // boundary are checked, for example 20 and 21.
    if (level > 0) {
      EXPECT_EQ(Node::compute_depth(first - 1), level - 1);
    }
    first = first * 4 + 1;
  }
  EXPECT_EQ(base::g_offset_table[15], 357913941u);

  qm::vector<uint8_t> digits;
  // 4 x (4 x (4 x 0 + 1 + 2) + 1 + 0) + 1 + 3: digits 2, 0, 3 from the root.
  uint64_t id = 4 * (4 * (4 * 0 + 1 + 2) + 1 + 0) + 1 + 3;
  // The id is 56. Digits come deepest first: 56 is child 3 of 13, 13 is child 0 of 3, and 3 is
  // child 2 of the root.
  EXPECT_TRUE(Node::compute_index_path(digits, id, 0));
  EXPECT_EQ(digits, (qm::vector<uint8_t>{3, 0, 2}));
  EXPECT_TRUE(Node::compute_index_path(digits, id, 3));  // stops at its parent's parent
  EXPECT_EQ(digits, (qm::vector<uint8_t>{3, 0}));
  // Node 4 is no ancestor of 56, so the walk runs on to the root, returns false and leaves all
  // three digits in the vector.
  EXPECT_FALSE(Node::compute_index_path(digits, id, 4));
  EXPECT_EQ(digits.size(), 3u);
}

TEST(NodePaths, Examples) {
  struct Case {
    // The index counts within the level; the level's first id is added below to make the full id.
    // The hex is padded to half the level, rounded up: level 12 takes six digits, so 0xABC becomes
    // 000/ABC.
    uint64_t index;
    unsigned level;
    const char* path;
  } cases[] = {
      {0, 0, "0/0"},          {0, 1, "1/0"},          {3, 1, "1/3"},           {0x2A, 3, "3/2A"},
      {0x1234, 7, "7/1/234"}, {0xABC, 12, "12/000/ABC"}, {0, 2, "2/0"},        {0xFFF, 6, "6/FFF"},
      {0x1000, 8, "8/1/000"}, {0x123456, 11, "11/123/456"},
  };
  for (const Case& c : cases) EXPECT_EQ(Node::compute_path(base::g_offset_table[c.level] + c.index, c.level), c.path);
  // Level 16 wraps to offset 0: its hex is the full id, padded to 8.
  EXPECT_EQ(Node::compute_path(0x123456789ull, 16), "16/123/456/789");
  EXPECT_EQ(Node::compute_path(0x1Bull, 16), "16/00/000/01B");
  // The second argument selects the two leading directories, and 99 falls back to imagery/none.
  // The id comes before the level here, so (1, 1) is the first node of level 1 and ends in 1/0.
  EXPECT_EQ(Node::compute_path("mapA,mapB", 3, base::g_offset_table[3] + 0x2A, 3), "imagery/jpeg/mapA,mapB/3/2A");
  EXPECT_EQ(Node::compute_path("dem", 4, 1, 1), "terrain/terrain/dem/1/0");
  EXPECT_EQ(Node::compute_path("x", 99, 0, 0), "imagery/none/x/0/0");
}

// The test's own walk: children of a region by the split rule, written out
// per mode. Region centres come from AABR::Center, the one midpoint formula.
struct Walk {
  struct Entry {
    Region region;
    unsigned level;
    unsigned mode;
  };
  // Keyed by node id. Two-way splits use only the first two child ids, so the keys have gaps.
  std::map<uint64_t, Entry> nodes;

  // Modes are 1 for stacked halves, 2 for side by side and 3 for quadrants. The aspect is height
  // over width, with the width shrunk by the cosine of the middle latitude. The west hemisphere
  // gives 1.0 and quadrants; a 45 degree cell from -90 to -45 gives about 2.61 and is stacked. A
  // value equal to either threshold means quadrants.
  static unsigned Mode(const Region& r, unsigned level) {
    if (level == 0) return 2;
    double aspect = (r.max.y - r.min.y) / ((r.max.x - r.min.x) * std::cos((r.max.y + r.min.y) * 0.5));
    return aspect < 0.7071067811865476 ? 2 : aspect > 1.4142135623730951 ? 1 : 3;
  }

  void Build(uint64_t id, const Region& r, unsigned level, unsigned depth) {
    unsigned mode = Mode(r, level);
    // Stored before the depth check, so the nodes of the last level are recorded as well, with the
    // mode they would split by.
    nodes[id] = Entry{r, level, mode};
    if (level == depth) return;
    Vector2<double> c = r.Center();
    // Children are numbered west before east and south before north, so quadrants run south-west,
    // south-east, north-west, north-east. The node's own child order must agree, since ids are
    // compared.
    if (mode == 2) {
      Build(4 * id + 1, Region(r.min.x, r.min.y, c.x, r.max.y), level + 1, depth);
      Build(4 * id + 2, Region(c.x, r.min.y, r.max.x, r.max.y), level + 1, depth);
    } else if (mode == 1) {
      Build(4 * id + 1, Region(r.min.x, r.min.y, r.max.x, c.y), level + 1, depth);
      Build(4 * id + 2, Region(r.min.x, c.y, r.max.x, r.max.y), level + 1, depth);
    } else {
      Build(4 * id + 1, Region(r.min.x, r.min.y, c.x, c.y), level + 1, depth);
      Build(4 * id + 2, Region(c.x, r.min.y, r.max.x, c.y), level + 1, depth);
      Build(4 * id + 3, Region(r.min.x, c.y, c.x, r.max.y), level + 1, depth);
      Build(4 * id + 4, Region(c.x, c.y, r.max.x, r.max.y), level + 1, depth);
    }
  }
};

// The path written the test's way: decimal level, then the index within
// the level in upper-case hex, grouped by three from the right.
std::string ExpectedPath(uint64_t id, unsigned level) {
  uint64_t first = 0;
  for (unsigned l = 0; l < level; ++l) first = 4 * first + 1;
  std::ostringstream hex;
  // Each level adds two bits to the index, so a level needs half as many hex digits, rounded up.
  // At level 0 the width is 0, but the digit 0 is still printed.
  hex << std::uppercase << std::hex << std::setfill('0') << std::setw(int((level + 1) / 2)) << (id - first);
  std::string h = hex.str(), grouped;
  for (size_t i = 0; i < h.size(); ++i) {
    // A slash goes in wherever the digits left are a multiple of three: 1234 becomes 1/234. The
    // test on i prevents a leading slash.
    if (i > 0 && (h.size() - i) % 3 == 0) grouped += '/';
    grouped += h[i];
  }
  return std::to_string(level) + "/" + grouped;
}

// Descends the real tree and the walk's map together, creating children on the way. A failed
// assertion returns from this call only, so the caller goes on to the next child.
void CheckSubtree(Node* node, const Walk& walk, unsigned depth, size_t& seen) {
  auto it = walk.nodes.find(node->m_id);
  ASSERT_NE(it, walk.nodes.end()) << node->m_id;
  const Walk::Entry& e = it->second;
  ++seen;
  ASSERT_EQ(node->m_level, e.level);
  ASSERT_EQ(Node::compute_depth(node->m_id), e.level);
  ASSERT_EQ(node->m_region, e.region) << node->m_id;  // bit for bit
  ASSERT_EQ(Node::compute_region(node->m_id, false), e.region) << node->m_id;
  ASSERT_EQ(Node::compute_path(node->m_id, node->m_level), ExpectedPath(node->m_id, e.level));
  // Returning before create_children keeps the real tree as deep as the walk; one more level would
  // give ids the map does not hold.
  if (node->m_level == depth) return;
  ASSERT_EQ(node->create_children(), e.mode == 3 ? 4u : 2u);
  ASSERT_EQ(node->m_split_mode, e.mode);
  for (unsigned i = 0; i < 4; ++i) {
    Node* child = node->m_children[i];
    // After a two-way split the last two child slots must be null.
    if (i >= node->get_child_count()) {
      ASSERT_EQ(child, nullptr);
      continue;
    }
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->m_parent, node);
    ASSERT_EQ(child->get_index_in_parent(), i);
    CheckSubtree(child, walk, depth, seen);
  }
}

TEST(NodeRegions, TreeMatchesAnIndependentWalkToLevel8) {
  const unsigned depth = 8;
  Walk walk;
  walk.Build(0, Region(-kPi, -kHalfPi, kPi, kHalfPi), 0, depth);
  Node root;
  root.setup_root();
  size_t seen = 0;
  CheckSubtree(&root, walk, depth, seen);
  // Each visited node was looked up in the map, so equal counts mean that the tree has no node too
  // few.
  EXPECT_EQ(seen, walk.nodes.size());
  // Every node is found again by its id.
  for (const auto& n : walk.nodes) {
    Node* found = Node::find_node(&root, n.first);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->m_id, n.first);
  }
  root.release_children(false);
}

TEST(NodeRegions, SplitModesAtTheThresholds) {
  Node root;
  root.setup_root();
  root.create_children();
  EXPECT_EQ(root.m_split_mode, unsigned(Node::kSideBySide));  // aspect 0.5
  // Child 0 of the side-by-side root is the western hemisphere, 180 by 180 degrees around the
  // equator, where the cosine is 1 and the aspect therefore 1.0.
  Node* west = root.m_children[0];
  EXPECT_EQ(west->m_region, Region(-kPi, -kHalfPi, 0, kHalfPi));
  west->create_children();
  EXPECT_EQ(west->m_split_mode, unsigned(Node::kQuadrants));  // aspect 1.0
  Node* q = west->m_children[3];                              // north-east: 90 x 90 degrees
  const Region& r = q->m_region;
  EXPECT_EQ(r, Region(-kHalfPi, 0, 0, kHalfPi));
  double aspect = (r.max.y - r.min.y) / ((r.max.x - r.min.x) * std::cos((r.max.y + r.min.y) * 0.5));
  EXPECT_EQ(aspect, 1.4142135623730951);  // exactly the threshold: not stacked
  q->create_children();
  EXPECT_EQ(q->m_split_mode, unsigned(Node::kQuadrants));
  // A level-3 cell from -90 to -45 latitude splits into stacked halves.
  Node* sw = west->m_children[0];
  // This quadrant is the mirror image of q across the equator and splits into quadrants too, so
  // its child 0 is a 45 degree cell touching the south pole.
  sw->create_children();
  Node* polar = sw->m_children[0];
  EXPECT_EQ(polar->m_level, 3);
  EXPECT_EQ(polar->m_region.min.y, -kHalfPi);
  EXPECT_EQ(polar->m_region.max.y, -kHalfPi / 2);
  EXPECT_EQ(polar->create_children(), 2u);
  EXPECT_EQ(polar->m_split_mode, unsigned(Node::kStacked));
  EXPECT_EQ(polar->m_children[0]->m_sub_region, 0u);
  EXPECT_EQ(polar->m_children[1]->m_sub_region, 1u);
  // The mode, once chosen, stays.
  polar->m_region = Region(0, 0, 1, 0.01);
  // The new region is 0.01 high and 1 wide and would split side by side if the mode were worked
  // out again.
  EXPECT_EQ(polar->create_children(), 2u);
  EXPECT_EQ(polar->m_split_mode, unsigned(Node::kStacked));
  root.release_children(false);
}

// The root has only two children, so ids 3 and 4 are not nodes of the tree, yet compute_region
// still gives them a region.
TEST(NodeRegions, DigitsBeyondATwoWaySplit) {
  // Under the root (side by side), digit 2 / 3 take the south-west and
  // south-east quadrants; under a stacked cell the west and east halves.
  EXPECT_EQ(Node::compute_region(3, false), Region(-kPi, -kHalfPi, 0, 0));
  EXPECT_EQ(Node::compute_region(4, false), Region(0, -kHalfPi, kPi, 0));
  // Level-3 polar cell (stacked): id of its SW quadrant path.
  uint64_t polar = 4 * (4 * 0 + 1 + 0) + 1 + 0;  // west hemisphere, south-west quadrant
  // Id 5 becomes 21, the first id of level 3. The ids checked below are then 87 and 88, digits 2
  // and 3 under it.
  polar = 4 * polar + 1 + 0;                      // its south-west cell, -90..-45
  AABR<double> cell = Node::compute_region(polar, false);
  ASSERT_EQ(Node::compute_split_mode(cell, 3), unsigned(Node::kStacked));
  EXPECT_EQ(Node::compute_region(4 * polar + 3, false), base::GetSubRegion(cell, 2));
  EXPECT_EQ(Node::compute_region(4 * polar + 4, false), base::GetSubRegion(cell, 3));
}

// Widening adds 1/64 of the region's own width or height on each side: the root is 2 pi wide and
// gains pi / 32 to the west and to the east.
TEST(NodeRegions, Widened) {
  Region root = Node::compute_region(0, true);
  EXPECT_EQ(root, Region(-kPi - kPi / 32, -kHalfPi - kPi / 64, kPi + kPi / 32, kHalfPi + kPi / 64));
  Region r = Node::compute_region(6, false), w = Node::compute_region(6, true);
  EXPECT_DOUBLE_EQ(w.min.x, r.min.x - (r.max.x - r.min.x) / 64);
  EXPECT_DOUBLE_EQ(w.max.y, r.max.y + (r.max.y - r.min.y) / 64);
}

TEST(NodeRegions, ChildIndexOfPoints) {
  Node root;
  root.setup_root();
  root.create_children();
  Node* west = root.m_children[0];
  west->create_children();
  Vector2<double> c = west->m_region.Center();
  struct Case {
    Vector2<double> p;
    unsigned child;
  } quads[] = {{c, 3}, {{c.x - 0.1, c.y - 0.1}, 0}, {{c.x + 0.1, c.y - 0.1}, 1},
               {{c.x - 0.1, c.y + 0.1}, 2}, {{c.x, c.y - 0.1}, 1}, {{c.x - 0.1, c.y}, 2}};
  // A point on a dividing line belongs to the east or north side, so the centre itself falls in
  // child 3.
  for (const Case& k : quads) EXPECT_EQ(west->get_child_index(k.p), k.child);
  EXPECT_EQ(root.get_child_index(Vector2<double>(0, 0.3)), 1u);  // on the centre line: east
  EXPECT_EQ(root.get_child_index(Vector2<double>(-0.1, 0.3)), 0u);
  // Set up by hand without a parent or children: the region and the split mode are enough to find
  // a child index. The centre latitude is about -1.178, so -1.5 lies in the southern half.
  Node stacked;
  stacked.m_region = Region(0, -kHalfPi, 1, -kHalfPi / 2);
  stacked.m_split_mode = Node::kStacked;
  EXPECT_EQ(stacked.get_child_index(stacked.m_region.Center()), 1u);
  EXPECT_EQ(stacked.get_child_index(Vector2<double>(0.5, -1.5)), 0u);
  root.release_children(false);
}

// With quadrants the child diagonally opposite the eye comes first: an eye to the south-west, in
// child 0, gives 3, 2, 1, 0.
TEST(NodeRegions, SortNodePutsTheEyesChildLast) {
  Vector2<double> centre(0, 0);
  struct Case {
    Vector2<double> eye;
    unsigned mode;
    unsigned order[4];
  } cases[] = {
      {{-1, -1}, 3, {3, 2, 1, 0}}, {{1, -1}, 3, {2, 0, 3, 1}}, {{-1, 1}, 3, {1, 3, 0, 2}},
      {{1, 1}, 3, {0, 1, 2, 3}},   {{-1, 0}, 2, {1, 0}},       {{1, 0}, 2, {0, 1}},
      {{0, -1}, 1, {1, 0}},        {{0, 1}, 1, {0, 1}},        {{-1, -1}, 0, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    const unsigned* order = base::SortNode(c.eye, centre, c.mode);
    // Two-way modes define only the first two entries checked here. Mode 0, not yet split, gives
    // the plain order whatever the eye, so it is left out of the check on the last entry.
    unsigned n = c.mode == 3 || c.mode == 0 ? 4 : 2;
    for (unsigned i = 0; i < n; ++i) EXPECT_EQ(order[i], c.order[i]) << c.mode << " " << i;
    // The child on the eye's side, by the child index rule, comes last.
    if (c.mode != 0) {
      Node n0;
      // The region is centred on the origin like the centre passed to SortNode, so both rules
      // divide the plane along the same lines.
      n0.m_region = Region(-2, -2, 2, 2);
      n0.m_split_mode = c.mode & 3;
      EXPECT_EQ(order[n - 1], n0.get_child_index(c.eye));
    }
  }
}

}  // namespace
