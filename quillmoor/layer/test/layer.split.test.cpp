// Local subdivision of a node's content into its children by the tile's
// split mode: which child receives which points, the crossing points of
// lines and rings, dropped empty children, and densification on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/layer/layer.mgr.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/vector.layer.h"
#include "quillmoor/localserver/test/tile.fixture.h"

using namespace VectorLayer;

namespace {

using Ring = std::vector<Vector2<double>>;

std::string Text(const std::vector<Ring>& spans) {
  std::string out;
  char number[64];
  for (const Ring& r : spans) {
    out += "[";
    for (const Vector2<double>& p : r) {
      std::snprintf(number, sizeof number, "(%g,%g)", p.x, p.y);
      out += number;
    }
    out += "]";
  }
  return out;
}

std::string Content(const LayerNode* node) {
  if (!node) return "dropped";
  std::vector<Ring> spans;
  for (const FeatureRef& s : node->m_spans) spans.emplace_back(&node->m_vertices[s.first], &node->m_vertices[s.end]);
  return Text(spans);
}

// A node with one span per ring on the tile, hung on it as a local root
// (no child tiles of its own).
LayerNode* MakeNode(Layer& layer, base::Node* tile, const std::vector<Ring>& rings) {
  LayerNode* node = new LayerNode(&layer, nullptr);
  for (const Ring& r : rings) {
    FeatureRef span;
    span.first = uint32_t(node->m_vertices.size());
    node->m_vertices.insert(node->m_vertices.end(), r.begin(), r.end());
    span.end = uint32_t(node->m_vertices.size());
    node->m_spans.push_back(span);
  }
  LayerNode::replace_node(layer.root, node, tile);
  return node;
}

// The first tile of the level the split rule cuts in that mode.
base::Node* TileOfMode(servertest::NodeTree& tree, unsigned mode) {
  for (unsigned level = 0; level < 5; ++level)
    for (base::Node* n : tree.Level(level)) {
      n->create_children();
      if (n->m_split_mode == mode) return n;
    }
  return nullptr;
}

TEST(LayerSplit, ChildrenReceiveTheirSideOfTheCut) {
  const double kPi = M_PI;
  struct Case {
    const char* name;
    unsigned type;  // what the layer holds: an in-memory layer's list, else its header's
    bool dynamic;
    unsigned mode;  // of the tile
    std::vector<Ring> rings;
    std::vector<std::string> children;  // content per child index, "none" when never made
  } cases[] = {
      // The root is cut at longitude 0; a point on the line goes east.
      {"points of an in-memory layer", 0, true, base::Node::kSideBySide, {{{-1, 0}, {0, 0}, {1, 0.5}}},
       {"[(-1,0)]", "[(0,0)(1,0.5)]"}},
      {"points from tiles are never split", 0, false, base::Node::kSideBySide, {{{-1, 0}, {1, 0}}}, {"none", "none"}},
      {"a line crossing the cut", 1, false, base::Node::kSideBySide, {{{-1, 0}, {1, 1}}},
       {"[(-1,0)(0,0.5)]", "[(0,0.5)(1,1)]"}},
      {"a line crossing back and forth", 1, false, base::Node::kSideBySide, {{{-1, 0}, {1, 0}, {1, 1}, {-1, 1}}},
       {"[(-1,0)(0,0)][(0,1)(-1,1)]", "[(0,0)(1,0)(1,1)(0,1)]"}},
      {"a ring wholly west: the empty east child is not kept", 3, false, base::Node::kSideBySide,
       {{{-2, 0}, {-1, 0}, {-1, 1}, {-2, 0}}}, {"[(-2,0)(-1,0)(-1,1)(-2,0)]", "dropped"}},
      {"a ring across the cut: both sides closed", 3, false, base::Node::kSideBySide,
       {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}}},
       {"[(-1,-1)(0,-1)(0,1)(-1,1)(-1,-1)]", "[(0,-1)(1,-1)(1,1)(0,1)(0,-1)]"}},
      {"an in-memory ring across the cut: both sides closed", 3, true, base::Node::kSideBySide,
       {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}}},
       {"[(-1,-1)(0,-1)(0,1)(-1,1)(-1,-1)]", "[(0,-1)(1,-1)(1,1)(0,1)(0,-1)]"}},
      {"an in-memory ring wholly west: the empty east child is not kept", 3, true, base::Node::kSideBySide,
       {{{-2, 0}, {-1, 0}, {-1, 1}, {-2, 0}}}, {"[(-2,0)(-1,0)(-1,1)(-2,0)]", "dropped"}},
      {"an open ring: its closing edge is cut too", 3, false, base::Node::kSideBySide,
       {{{-1, -1}, {1, -1}, {1, 1}}}, {"[(-1,-1)(0,-1)(0,0)(-1,-1)]", "[(0,-1)(1,-1)(1,1)(0,0)(0,-1)]"}},
      {"an open ring wholly east stays open", 3, false, base::Node::kSideBySide, {{{1, 0}, {2, 0}, {2, 1}}},
       {"dropped", "[(1,0)(2,0)(2,1)]"}},
      // Tile 1 covers [-pi, 0] x [-pi/2, pi/2]: quadrants about (-pi/2, 0).
      {"points into quadrants", 0, true, base::Node::kQuadrants,
       {{{-2, -1}, {-1, -1}, {-2, 1}, {-1, 1}, {-kPi / 2, 0}}},
       {"[(-2,-1)]", "[(-1,-1)]", "[(-2,1)]", "[(-1,1)(-1.5708,0)]"}},
      {"a line across both cuts of the quadrants", 1, false, base::Node::kQuadrants, {{{-2, -1}, {-1, 1}}},
       {"[(-2,-1)(-1.5708,-0.141593)]", "[(-1.5708,-0.141593)(-1.5,0)]", "dropped", "[(-1.5,0)(-1,1)]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    servertest::NodeTree tree;
    base::Node* tile = TileOfMode(tree, c.mode);
    ASSERT_NE(tile, nullptr);
    Layer layer;
    if (c.dynamic) {
      layer.flags |= Layer::kDynamic;
      layer.drawn_type = c.type;  // the header type stays 0
    } else {
      layer.file_info.geometry_type = c.type;
    }
    LayerNode* node = MakeNode(layer, tile, c.rings);
    LayerNode* out[4];
    const unsigned n = tile->get_child_count();
    EXPECT_EQ(node->load_children(layer, (1u << n) - 1, 15, out), (1u << n) - 1);
    ASSERT_EQ(c.children.size(), n);
    for (unsigned i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(out[i], node->m_children[i]);
      if (c.children[i] == "none") {
        EXPECT_EQ(node->child_state(i), unsigned(LayerNode::kNone));
        EXPECT_EQ(out[i], nullptr);
        continue;
      }
      // Local children are final, kept or dropped; a kept one hangs on its
      // tile.
      EXPECT_EQ(node->child_state(i), unsigned(LayerNode::kFinal));
      EXPECT_EQ(Content(out[i]), c.children[i]);
      if (out[i]) {
        EXPECT_EQ(out[i]->m_owner, tile->m_children[i]);
      }
    }
    // Split once: a second walk makes nothing new.
    LayerNode* again[4];
    node->load_children(layer, (1u << n) - 1, 15, again);
    for (unsigned i = 0; i < n; ++i) EXPECT_EQ(again[i], out[i]);
    layer.Bind(nullptr);
    for (unsigned i = 0; i < n; ++i) EXPECT_EQ(tile->m_children[i]->m_data, nullptr);
  }
}

TEST(LayerSplit, StackedTilesCutAlongTheirMiddleLatitude) {
  servertest::NodeTree tree;
  base::Node* tile = TileOfMode(tree, base::Node::kStacked);
  ASSERT_NE(tile, nullptr);
  const Vector2<double> c = base::Node::compute_region(tile->m_id, false).Center();
  Layer layer;
  layer.flags |= Layer::kDynamic;
  LayerNode* node = MakeNode(layer, tile, {{{c.x, c.y - 0.01}, {c.x, c.y}}});
  EXPECT_EQ(node->load_child(layer, 1, true), node->m_children[1]);
  ASSERT_NE(node->m_children[1], nullptr);
  EXPECT_EQ(node->m_children[0], nullptr);  // only the child asked for
  EXPECT_EQ(node->m_children[1]->m_vertices.size(), 1u);
  EXPECT_EQ(node->m_children[1]->m_vertices[0].y, c.y);  // on the line: north
  EXPECT_EQ(node->child_state(0), unsigned(LayerNode::kNone));
}

// Pieces are densified with the layer's factor times the tile's height
// (mode 2): a piece of length 1 with a step of about 0.3 gets floor(3.33) +
// 1 = 4 segments; lines get index pairs along each piece.
TEST(LayerSplit, PiecesAreDensifiedAndIndexed) {
  servertest::NodeTree tree;
  tree.root.create_children();
  Layer layer;
  layer.file_info.geometry_type = 1;
  layer.tessellation_factor = float(0.3 / M_PI);
  LayerNode* node = MakeNode(layer, &tree.root, {{{-1, 0}, {1, 0}}});
  LayerNode* out[4];
  node->load_children(layer, 3, 3, out);
  ASSERT_NE(out[0], nullptr);
  EXPECT_EQ(Content(out[0]), "[(-1,0)(-0.75,0)(-0.5,0)(-0.25,0)(0,0)]");
  EXPECT_EQ(out[0]->m_line_indices, (qm::vector<uint16_t>{0, 1, 1, 2, 2, 3, 3, 4}));
  ASSERT_NE(out[1], nullptr);
  EXPECT_EQ(out[1]->m_vertices.size(), 5u);
}

// A factor that is not a positive number densifies nothing; a tiny one is
// held to the per-segment limit, with one warning naming the layer.
TEST(LayerSplit, DensificationIsBoundedAndNeedsAPositiveFactor) {
  struct Case {
    float factor;
    size_t vertices;  // of the west piece, length 1
    bool warned;
  } cases[] = {
      {std::nanf(""), 2, false},
      {-1.0f, 2, false},
      {0.0f, 2, false},
      {1e-12f, kMaxSegmentPoints + 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    filetest::CaptureLog();
    servertest::NodeTree tree;
    tree.root.create_children();
    Layer layer;
    layer.Bind("roads");
    layer.file_info.geometry_type = 1;
    layer.tessellation_factor = c.factor;
    LayerNode* node = MakeNode(layer, &tree.root, {{{-1, 0}, {1, 0}}});
    LayerNode* out[4];
    node->load_children(layer, 3, 3, out);
    ASSERT_NE(out[0], nullptr);
    EXPECT_EQ(out[0]->m_vertices.size(), c.vertices);
    EXPECT_EQ(filetest::LoggedContaining("roads tile 0: densification capped"), c.warned);
  }
}

// The nodes `deep` levels below `node` whose tiles meet `box`, split on
// the way as the drawing would.
void DeepNodes(Layer& layer, LayerNode& node, unsigned deep, const AABR<double>& box,
               std::vector<const LayerNode*>& out) {
  if (deep == 0) return out.push_back(&node);
  node.m_owner->create_children();
  for (unsigned i = 0; i < node.m_owner->get_child_count(); ++i) {
    const AABR<double> r = base::Node::compute_region(node.m_owner->m_children[i]->m_id, false);
    if (r.max.x < box.min.x || r.min.x > box.max.x || r.max.y < box.min.y || r.min.y > box.max.y) continue;
    if (LayerNode* child = node.load_child(layer, i, true)) DeepNodes(layer, *child, deep - 1, box, out);
  }
}

// A short route in an in-memory layer, walked down to a level where tile
// edges cut it: made by the line list, every piece keeps at least two
// vertices and the pieces add up to the whole route (cut as points, each
// side of the first edge held one lone vertex and the segment was gone);
// made by the point list, the two vertices stay lone points, each in its
// tile, with no crossing points added.
TEST(LayerSplit, InMemoryLinesAreCutAsLinesAndPointsAsPoints) {
  constexpr unsigned kDeep = 14;
  const Vector2<double> a(0.30012, 0.20011), b(0.30047, 0.20036);
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  const AABR<double> box(a, b);
  for (const bool lines : {true, false}) {
    SCOPED_TRACE(lines ? "line list" : "point list");
    servertest::NodeTree tree;
    Layer& layer = *(lines ? LayerMgr::Get().lines : LayerMgr::Get().points).create();
    layer.Bind("*");
    ASSERT_TRUE(layer.Init());
    LayerNode* root = MakeNode(layer, &tree.root, {{a, b}});
    std::vector<const LayerNode*> deep;
    DeepNodes(layer, *root, kDeep, box, deep);
    double total = 0;
    size_t spans = 0, lone = 0, nodes = 0;
    for (const LayerNode* n : deep) {
      nodes += n->m_spans.empty() ? 0 : 1;
      for (const FeatureRef& s : n->m_spans) {
        ++spans;
        lone += s.end - s.first == 1 ? 1 : 0;
        for (uint32_t v = s.first + 1; v < s.end; ++v)
          total += std::hypot(n->m_vertices[v].x - n->m_vertices[v - 1].x,
                              n->m_vertices[v].y - n->m_vertices[v - 1].y);
      }
    }
    ASSERT_GE(nodes, 2u) << "the route crosses no tile edge down to level " << kDeep;
    if (lines) {
      EXPECT_EQ(lone, 0u);
      EXPECT_NEAR(total, length, 1e-15);
    } else {
      EXPECT_EQ(spans, 2u);
      EXPECT_EQ(lone, 2u);
      EXPECT_EQ(total, 0);
    }
  }
}

// Twice the signed area of a ring, closed or open (the drape closes it
// with its last edge).
double TwiceArea(const Vector2<double>* v, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vector2<double>& p = v[i];
    const Vector2<double>& q = v[(i + 1) % n];
    sum += p.x * q.y - q.x * p.y;
  }
  return sum;
}

// A polygon of an in-memory layer made by the area list, walked down to a
// level where tile edges cut it into many tiles: every node with pieces
// has polygons to fill, every piece lies in its tile's rectangle, and the
// pieces' signed areas add up to the polygon's (a hole taken away; an open
// ring counted with its closing edge). Cut as points, the children held
// lone vertices and no polygons: the fill vanished past the root.
TEST(LayerSplit, InMemoryAreasAreCutAsRingsIntoTheirTiles) {
  constexpr unsigned kDeep = 14;
  const double x0 = 0.3001, y0 = 0.2001, x1 = 0.3019, y1 = 0.2013, mx = 0.301, my = 0.2007, d = 0.0003;
  const struct {
    const char* name;
    std::vector<Ring> rings;
  } cases[] = {
      {"closed outer ring and a hole",
       {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}},
        {{mx - d, my - d}, {mx - d, my + d}, {mx + d, my + d}, {mx + d, my - d}, {mx - d, my - d}}}},
      {"open ring whose closing edge crosses tile edges", {{{x0, y0}, {x1, y0}, {x1, y1}, {mx, y1}}}},
  };
  const AABR<double> box(Vector2<double>(x0, y0), Vector2<double>(x1, y1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double want = 0;
    for (const Ring& r : c.rings) want += TwiceArea(r.data(), r.size());
    servertest::NodeTree tree;
    Layer& layer = *LayerMgr::Get().areas.create();
    layer.Bind("*");
    ASSERT_TRUE(layer.Init());
    LayerNode* root = MakeNode(layer, &tree.root, c.rings);
    std::vector<const LayerNode*> deep;
    DeepNodes(layer, *root, kDeep, box, deep);
    double got = 0;
    size_t nodes = 0, unfilled = 0, outside = 0;
    for (const LayerNode* n : deep) {
      if (n->m_spans.empty()) continue;
      ++nodes;
      unfilled += n->m_polygons.empty() ? 1 : 0;
      const AABR<double>& r = n->m_owner->m_region;
      for (const Vector2<double>& v : n->m_vertices)
        outside += v.x < r.min.x - 1e-12 || v.x > r.max.x + 1e-12 || v.y < r.min.y - 1e-12 || v.y > r.max.y + 1e-12;
      for (const FeatureRef& s : n->m_spans) got += TwiceArea(&n->m_vertices[s.first], s.end - s.first);
    }
    EXPECT_GE(nodes, 12u) << "tiles at level " << kDeep << " holding pieces";
    EXPECT_EQ(unfilled, 0u) << "of " << nodes << " nodes";
    EXPECT_EQ(outside, 0u) << "vertices outside their tiles";
    EXPECT_NEAR(got, want, 1e-15);
  }
}

// A node whose tile header announces fewer children than it holds: those
// not announced go, final (nothing to load for them; a split may fill
// them); a header announcing none releases all four.
TEST(LayerNodeChildren, RefreshKeepsOnlyAnnouncedChildren) {
  struct Case {
    unsigned announced;
    const char* states;  // per child after the refresh
    const char* kept;
  } cases[] = {
      {1, "2222", "1000"},
      {5, "2212", "1010"},
      {0, "0000", "0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.announced);
    Layer layer;
    LayerNode node(&layer, nullptr);
    for (unsigned i = 0; i < 4; ++i) {
      node.m_children[i] = new LayerNode(&layer, &node);
      node.set_child_state(i, LayerNode::kProvisional);
    }
    node.m_loading = 15;
    node.set_child_state(0, LayerNode::kFinal);  // announced ones keep their state
    node.m_tile_header.SetChildMask(c.announced);
    node.refresh_children();
    std::string states, kept;
    for (unsigned i = 0; i < 4; ++i) {
      states += char('0' + node.child_state(i));
      kept += node.m_children[i] ? '1' : '0';
    }
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(node.m_loading, c.announced);
  }
}

}  // namespace
