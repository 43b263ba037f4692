// Building and tearing down the tree, attached data records, and the
// geometry of nodes: bounds, horizon, projected size, visibility.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/system/memory.h"
#include "framework/generic/math/polar.h"
#include "framework/generic/math/sphere.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/base/node/node.data.h"
#include "quillmoor/base/node/node.h"

namespace {

using base::Node;
const double kInf = std::numeric_limits<double>::infinity();

// Records every call, in order, into a shared journal.
std::vector<std::string>* g_journal;

class JournalNode : public Node {
 public:
  Node* create() override { return mem::make<JournalNode>(); }
  void release_self(bool flag) override {
    g_journal->push_back("self " + std::to_string(m_id));
    Node::release_self(flag);
  }
};

class Record : public base::NodeData {
 public:
  explicit Record(const char* name) : m_name(name) {}
  void release_child2(unsigned index) override {
    g_journal->push_back(m_name + " " + std::to_string(index) + " " +
                         std::to_string(m_owner ? m_owner->m_children[index] != nullptr : -1));
  }
  std::string m_name;
};

class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    g_journal = &m_journal;
    m_root.setup_root();
  }
  void TearDown() override {
    m_root.release_children(false);
    g_journal = nullptr;
  }
  // Splits down to the node with this id and returns it.
  Node* Reach(uint64_t id) {
    qm::vector<uint8_t> digits;
    Node::compute_index_path(digits, id, 0);
    Node* n = &m_root;
    for (size_t i = digits.size(); i-- > 0;) {
      n->create_children();
      n = n->m_children[digits[i]];
    }
    return n;
  }
  std::vector<std::string> m_journal;
  JournalNode m_root;
};

TEST_F(Tree, RefcountPinsTheNodeAndItsAncestors) {
  Node* leaf = Reach(4 * 5 + 1 + 2);  // level 3
  Node* parent = leaf->m_parent;
  leaf->add_refcount(1);
  EXPECT_EQ(m_root.m_refcount, 1u);
  EXPECT_EQ(parent->m_refcount, 1u);
  EXPECT_FALSE(leaf->release(false));
  EXPECT_FALSE(parent->release(false));
  EXPECT_FALSE(m_root.release(false));  // never the root
  EXPECT_TRUE(m_journal.empty());
  leaf->add_refcount(-1);
  EXPECT_EQ(m_root.m_refcount, 0u);
  EXPECT_TRUE(parent->release(false));
  EXPECT_EQ(Node::find_node(&m_root, 4 * 5 + 1 + 2), nullptr);
  EXPECT_EQ(Node::find_node(&m_root, 5), nullptr);
  ASSERT_NE(Node::find_node(&m_root, 1), nullptr);
  EXPECT_EQ(Node::find_node(&m_root, 1)->m_children[0], nullptr);
  EXPECT_NE(Node::find_node(&m_root, 1)->m_children[1], nullptr);
}

TEST_F(Tree, ReleaseTellsRecordsLastFirstThenGoesDeepestFirst) {
  Node* node = Reach(5);  // level 2, index 0 in node 1
  node->create_children();
  node->m_children[2]->create_children();
  Node* parent = node->m_parent;
  Record a("a"), b("b"), c("c");
  c.attach(parent);
  b.attach(parent);
  a.attach(parent);  // list a, b, c
  EXPECT_TRUE(node->release(false));
  // Records see the child still in place, the last record first.
  ASSERT_GE(m_journal.size(), 3u);
  EXPECT_EQ(m_journal[0], "c 0 1");
  EXPECT_EQ(m_journal[1], "b 0 1");
  EXPECT_EQ(m_journal[2], "a 0 1");
  // Then the subtree, deepest first and the node itself last.
  std::vector<std::string> selves(m_journal.begin() + 3, m_journal.end());
  ASSERT_EQ(selves.size(), 1u + 4 + 4);
  EXPECT_EQ(selves.back(), "self 5");
  const std::vector<std::string> order = {"self 21", "self 22", "self 93", "self 94", "self 95",
                                          "self 96", "self 23", "self 24", "self 5"};
  EXPECT_EQ(selves, order);
  EXPECT_EQ(parent->m_children[0], nullptr);
  EXPECT_EQ(a.m_owner, parent);
}

TEST_F(Tree, DataRecordsUnlinkAndSurviveTheirNode) {
  Node* node = Reach(2);
  Record* a = new Record("a");
  Record* b = new Record("b");
  Record c("c");
  c.attach(node);
  b->attach(node);
  a->attach(node);
  delete a;  // the head: the node's list moves on
  EXPECT_EQ(node->m_data, b);
  EXPECT_EQ(b->m_prev, nullptr);
  Record d("d");
  d.attach(node);  // d, b, c
  delete b;        // in the middle: its neighbours are joined
  EXPECT_EQ(d.m_next, &c);
  EXPECT_EQ(c.m_prev, &d);
  // Fault mended: a node reset with records still listed lets go of them,
  // so their destructors never write into the reused node.
  node->reset();
  EXPECT_EQ(node->m_data, nullptr);
  EXPECT_EQ(c.m_owner, nullptr);
  EXPECT_EQ(d.m_owner, nullptr);
  EXPECT_EQ(d.m_next, nullptr);
}

TEST_F(Tree, ResetClearsEverything) {
  Node* n = Reach(6);
  n->m_traversed = 5;
  n->m_seen = 0;
  n->m_drawn = 1;
  n->m_leaf_index = 7;
  n->m_planet_bits = 1023;
  n->reset();
  EXPECT_EQ(n->m_id, 0u);
  EXPECT_EQ(n->m_traversed, 0u);
  EXPECT_EQ(n->m_seen, 1u);
  EXPECT_EQ(n->m_drawn, 0u);
  EXPECT_EQ(n->m_leaf_index, 0u);
  EXPECT_EQ(n->m_planet_bits, 0u);
  EXPECT_EQ(n->m_elevation.min, 1.0);
  EXPECT_EQ(n->m_elevation.max, 1.0);
  EXPECT_GT(n->m_region.min.x, n->m_region.max.x);
  EXPECT_FALSE(n->is_child_traversed(0));
  n->m_traversed = 0xF;
  EXPECT_TRUE(n->is_child_traversed(3));
  EXPECT_FALSE(n->is_child_traversed(4));
  Node fresh;
  EXPECT_EQ(fresh.m_elevation.min, kInf);  // empty until set up
  EXPECT_EQ(fresh.m_elevation.max, -kInf);
}

TEST_F(Tree, NodeFrameAndBounds) {
  Node* n = Reach(4 * 5 + 1 + 3);  // a 45 x 45 degree cell
  const AABR<double>& r = n->m_region;
  Vector2<double> c = r.Center();
  Vector3<double> up = polar_to_carthesian<double>()(c.x, c.y, 1.0);
  // The frame sits on the unit sphere under the region centre, y up, scaled.
  Vector3<double> o = n->m_frame.get_col(3).xyz();
  EXPECT_NEAR((o - up).length(), 0, 1e-15);
  EXPECT_NEAR(n->m_frame.get_col(1).xyz().normalized().dot(up), 1, 1e-15);
  double scale = std::min(std::min(r.max.y - r.min.y, 1.0), (r.max.x - r.min.x) * std::cos(c.y));
  EXPECT_DOUBLE_EQ(n->m_scale, scale);
  EXPECT_NEAR(n->m_frame.get_col(0).xyz().length(), scale, 1e-15);
  // Every corner, raised or not, lies in the bounds.
  Matrix44<double> inverse = n->get_inverse_frame();
  for (double lon : {r.min.x, c.x, r.max.x})
    for (double lat : {r.min.y, c.y, r.max.y}) {
      Vector3<double> q = (inverse * Vector4<double>(polar_to_carthesian<double>()(lon, lat, 1.0), 1)).xyz();
      EXPECT_GE(q.x, n->m_bounds.min.x - 1e-12);
      EXPECT_LE(q.x, n->m_bounds.max.x + 1e-12);
      EXPECT_GE(q.y, n->m_bounds.min.y - 1e-12);
      EXPECT_LE(q.z, n->m_bounds.max.z + 1e-12);
    }
  EXPECT_GT(n->m_radius, 0);
  EXPECT_NEAR(n->compute_meters_per_pixel(256), (M_PI / 4) / 256 * 6372795.0, 1e-6);
  // The horizon point lies beyond the surface above the centre.
  EXPECT_GT(n->m_horizon.length(), 1);
  EXPECT_NEAR(n->m_horizon.normalized().dot(up), 1, 1e-15);
}

TEST_F(Tree, HorizonAndFrustumVisibility) {
  // Eye 1000 km above (45 W, 22.5 N), looking straight down on node 8
  // (90 W to 0, equator to the north pole).
  base::Camera down;
  down.Setup(-45, 22.5, 1 + 1e6 / 6372795.0, 0, -90, 0, 60, 1, 0, 0, 1e-4, kInf);
  Node* below = Reach(8);
  ASSERT_EQ(below->m_region, AABR<double>(-M_PI / 2, 0, 0, M_PI / 2));
  EXPECT_TRUE(below->is_visible(down));
  // Node 10 (90 E to 180, south) lies on the far side: behind the horizon.
  Node* far = Reach(10);
  ASSERT_EQ(far->m_region, AABR<double>(M_PI / 2, -M_PI / 2, M_PI, 0));
  EXPECT_FALSE(far->is_visible(down));
  // Levels 0 and 1 are always visible.
  EXPECT_TRUE(m_root.is_visible(down));
  EXPECT_TRUE(m_root.m_children[1]->is_visible(down));
  // From two radii up, looking level with a narrow lens, the globe lies
  // wholly below the view: node 8 passes the horizon test but not the box.
  base::Camera level;
  level.Setup(-45, 22.5, 3, 0, 0, 0, 30, 1, 0, 0, 1e-4, kInf);
  EXPECT_FALSE(Sphere::IntersectTestUnit(level.m_position.xyz(), below->m_horizon));
  EXPECT_FALSE(below->is_visible(level));
  base::Camera wide;
  wide.Setup(-45, 22.5, 3, 0, -80, 0, 30, 1, 0, 0, 1e-4, kInf);
  EXPECT_TRUE(below->is_visible(wide));
}

TEST_F(Tree, ProjectedSizeGrowsAsTheEyeApproaches) {
  Node* n = Reach(4 * 5 + 1 + 3);
  Vector3<double> up = n->m_frame.get_col(3).xyz();
  unsigned last = 0;
  for (double d : {8.0, 4.0, 2.0, 1.5, 1.1}) {
    n->recompute_projected_size(up * d, 1000);
    EXPECT_GT(n->m_projected_size, last) << d;
    last = n->m_projected_size;
  }
  // Fault mended: an eye exactly at a box end or inside the box gives a
  // size, not the undefined conversion of NaN.
  Vector3<double> w = (n->m_frame * Vector4<double>(n->m_bounds.Center(), 1)).xyz();
  Vector3<double> v = n->m_frame.get_col(0).xyz() * ((n->m_bounds.max.x - n->m_bounds.min.x) * 0.5);
  n->recompute_projected_size(w - v, 1000);
  EXPECT_EQ(n->m_projected_size, unsigned(std::floor(M_PI * 1000)));
  n->recompute_projected_size(w, 1e300);
  EXPECT_EQ(n->m_projected_size, 4294967295u);
  EXPECT_DOUBLE_EQ(n->compute_projected_meters_per_pixel(),
                   (n->m_region.max.y - n->m_region.min.y) / 4294967295.0 * 6372795.0);
}

TEST_F(Tree, HorizonTestSkippedWhenThereIsNoHorizonPoint) {
  // Fault mended: with an absurd elevation the horizon angle passes pi/2;
  // the node then has no horizon point and is left to the frustum test.
  Node* n = Reach(7);
  n->m_elevation = Range<double>(1.0, 50.0);
  n->recompute_bounding_volumes();
  EXPECT_EQ(n->m_horizon, Vector3<double>(0, 0, 0));
  base::Camera cam;
  Vector2<double> c = n->m_region.Center();
  cam.Setup(c.x * 57.29577951308232 + 180, -c.y * 57.29577951308232, 3, 0, -90, 0, 60, 1, 0, 0, 0.01, kInf);
  EXPECT_TRUE(n->is_visible(cam));  // the raised box reaches past the globe
}

TEST_F(Tree, CreateChildrenStampsEachChildBeforeTheNext) {
  struct Stamped : Node {
    Node* create() override { return mem::make<Stamped>(); }
    void update_timestamp() override {
      g_journal->push_back("stamp " + std::to_string(m_id));
      // The parent's next slot is still empty while this one is stamped.
      unsigned next = unsigned(m_id - 4 * m_parent->m_id);  // this index + 1
      if (next < m_parent->get_child_count())
        g_journal->push_back(m_parent->m_children[next] ? "next set" : "next empty");
    }
  };
  Stamped root;
  root.setup_root();
  root.create_children();
  EXPECT_EQ(m_journal, (std::vector<std::string>{"stamp 1", "next empty", "stamp 2"}));
  m_journal.clear();
  root.create_children();  // old children are stamped again
  EXPECT_EQ(m_journal.size(), 3u);
  root.release_children(false);
}

}  // namespace
