// A layer's header through the tile server (inline, from a pack the test
// writes with the layer encoder): the answers of the load state machine, the
// load slots, and loads whose layer was rebound or destroyed meanwhile.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "interfaces/tile.header.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/pack/pack.mgr.h"
#include "quillmoor/base/pack/pack.writer.h"
#include "quillmoor/layer/format/node.tile.encoder.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/layer.load.queue.h"
#include "quillmoor/layer/layer.mgr.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/search/data.search.h"
#include "quillmoor/layer/search/layer.find.h"
#include "quillmoor/layer/vector.layer.h"
#include "quillmoor/localserver/test/tile.fixture.h"

using namespace VectorLayer;

namespace {

const core::Date kDate = core::Date::FromFileTime(1500000000);

qm::string GoodHeader() {
  LayerHeaderContent h;
  h.geometry_type = 3;
  h.region = AABR<double>(-1, -0.5, 1, 0.5);
  h.AddNumColumn("pop_est", 1397715000.0);
  h.AddFeatureColumn("iso_a3", 0);
  return EncodeLayerHeader(h);
}

NodeTileContent RootTile() {
  NodeTileContent root;
  root.layer_region = AABR<double>(-1, -0.5, 1, 0.5);
  root.tile_region = AABR<double>(-M_PI, -M_PI / 2, M_PI, M_PI / 2);
  root.geometries = {{{0, 0}, {0.5, 0}, {0, 0.3}, {0, 0}}, {{0.1, 0.1}, {0.2, 0.1}, {0.1, 0.1}}};
  EncodedRecord paris;
  paris.id.bytes[0] = 7;
  paris.rank = 3;
  paris.has_label = true;
  paris.label = "Paris";
  paris.has_values = true;  // the header's one per-feature column, "iso_a3"
  paris.values.resize(1);
  paris.values[0].has_bytes = true;
  paris.values[0].bytes = "FRA";
  root.column_types = {0};
  root.records = {paris};
  return root;
}

class LayerLoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static filetest::TempDir packs;
    pack::PackWriter w;
    auto add = [&w](const char* name, const qm::string& bytes, uint32_t version = 1) {
      TileHeader h;
      h.SetVersion(version);
      return w.AddFile(name, pack::kPackLayer, kDate, &h, bytes.data(), uint32_t(bytes.size()));
    };
    // A root tile of version 1: a polygon of "Paris" with a featureless
    // ring after it.
    auto add_root = [&w](unsigned file) {
      qm::string tile = EncodeNodeTile(RootTile());
      TileHeader h;
      h.SetVersion(1);
      w.AddChunk(file, 0, h, tile.data(), uint32_t(tile.size()));
    };
    qm::string good = GoodHeader();
    add_root(add("good", good));
    // Its header is older than its tiles.
    add_root(add("newer", good, 0));
    qm::string magic = good;
    magic[0] = 'X';
    add("magic", magic);
    qm::string old = good;
    old[4] = 16;
    add("old", old);
    add("corrupt", good.substr(0, good.size() - 3));
    // "badtile": its root tile's tables run past its bytes.
    {
      qm::string tile = EncodeNodeTile(RootTile());
      tile.resize(tile.size() - 5);
      TileHeader h;
      h.SetVersion(1);
      w.AddChunk(add("badtile", good), 0, h, tile.data(), uint32_t(tile.size()));
    }
    // A line layer whose header and root are of `version` and whose root
    // announces the children of `mask`; only child 0 has a tile, stored at
    // `child_version` and holding `child_records`.
    auto add_line_tree = [&](const char* name, uint32_t version, unsigned mask, uint32_t child_version,
                             qm::vector<EncodedRecord> child_records) {
      LayerHeaderContent lines;
      lines.geometry_type = 1;
      lines.region = AABR<double>(-2, -1, 2, 1);
      unsigned file = add(name, EncodeLayerHeader(lines), version);
      NodeTileContent root;
      root.layer_region = lines.region;
      root.tile_region = base::Node::compute_region(0, false);
      root.geometries = {{{-1, 0}, {1, 0.5}}};
      qm::string bytes = EncodeNodeTile(root);
      TileHeader h;
      h.SetVersion(version);
      h.SetChildMask(mask);
      w.AddChunk(file, 0, h, bytes.data(), uint32_t(bytes.size()));
      NodeTileContent west = root;
      west.tile_region = base::Node::compute_region(1, false);
      west.geometries = {{{-1, 0.25}, {-0.5, 0.25}}};
      west.records = std::move(child_records);
      bytes = EncodeNodeTile(west);
      h.SetVersion(child_version);
      h.SetChildMask(0);
      w.AddChunk(file, 1, h, bytes.data(), uint32_t(bytes.size()));
    };
    // "tree": children 0 and 1 announced, child 0 with a feature for
    // searches to name.
    EncodedRecord border;
    border.id.bytes[0] = 9;
    add_line_tree("tree", 1, 3, 1, {border});
    // "stalechild": a header and root of version 2 whose one announced
    // child was stored at version 1, before the header changed.
    add_line_tree("stalechild", 2, 1, 1, {});
    w.KeepChildMasks(true);
    std::string path = packs.path() + "/layers.qmp";
    ASSERT_TRUE(w.Write(path));
    ASSERT_NE(pack::g_pack_mgr.LoadPack(path, false), nullptr);
  }
  void SetUp() override {
    filetest::CaptureLog();
    mkdir((dir.path() + "/cache").c_str(), 0755);
    s = servertest::MakeTileServer({{"load_priority", "none"},
                                    {"post_priority", "none"},
                                    {"net_priority", "none"},
                                    {"network_disable", "true"},
                                    {"local_cache", dir.path() + "/cache"}});
    VectorLayer::Initialize();
    CurrentLoadQueue().slots = &slots;
    CurrentLoadQueue().list = &list;
    CurrentLoadQueue().root_tile = &tree.root;
  }
  // Issues the queued loads as the planet does, then runs the server until
  // every slot is back.
  bool IssueAndSettle() {
    while (!list.empty()) {
      base::LoadData load = list.back();
      list.pop_back();
      EXPECT_EQ(load.m_kind, 2u);
      s->LoadLayer(load.m_node, load.m_layer, load.m_version, load.m_flag != 0, load.m_processor);
    }
    return Settle();
  }
  // The header, then the root, as the planet's frames ask for them; true
  // when the layer is ready.
  bool LoadReady(Layer& layer, const char* name) {
    layer.Bind(name);
    layer.Init();
    if (!Settle()) return false;
    layer.Init();
    return IssueAndSettle() && layer.Init();
  }
  void TearDown() override {
    CurrentLoadQueue() = LoadQueue();
    if (s) servertest::DestroyTileServer(s);
  }
  // Runs the server until every slot is back.
  bool Settle() {
    return servertest::PumpUntil(s, [this] { return slots == 4; }, 10);
  }
  size_t LoggedCount(const std::string& text) {
    size_t n = 0;
    for (const filetest::LogLine& l : filetest::Logged())
      if (l.src == "layer" && l.msg.find(text) != std::string::npos) ++n;
    return n;
  }

  filetest::TempDir dir;
  server::LocalServer* s = nullptr;
  unsigned slots = 4;
  qm::rawarray<base::LoadData> list;
  servertest::NodeTree tree;
};

TEST_F(LayerLoad, RootTileMakesTheLayerReadyWithItsFeatures) {
  Layer layer;
  layer.Bind("good");
  layer.Init();
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(layer.Init());
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kRootRequested));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].m_node, &tree.root);
  EXPECT_EQ(list[0].m_version, 1u);
  ASSERT_TRUE(IssueAndSettle());
  EXPECT_TRUE(layer.Init());
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kReady));
  ASSERT_NE(layer.root, nullptr);
  EXPECT_EQ(tree.root.m_data, layer.root);
  EXPECT_EQ(layer.root->m_owner, &tree.root);
  EXPECT_EQ(layer.root->version(), 1u);
  ASSERT_EQ(layer.root->m_spans.size(), 2u);
  ASSERT_EQ(layer.root->m_polygons.size(), 2u);
  EXPECT_EQ(layer.root->m_vertices.size(), 7u);
  Feature* paris = layer.root->m_spans[0].feature;
  ASSERT_NE(paris, nullptr);
  EXPECT_EQ(layer.root->m_spans[1].feature, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(paris->GetLabel().data), "Paris");
  EXPECT_EQ(paris->GetRank(), 3u);
  core::static_buffer iso;
  EXPECT_EQ(paris->GetBin(1, iso), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(iso.data), "FRA");
  double pop = 0;
  EXPECT_EQ(paris->GetNum(0, pop), 1);
  EXPECT_EQ(pop, 1397715000.0);
  EXPECT_EQ(layer.features.size(), 1u);
  EXPECT_EQ(slots, 4u);
  // Released: the node leaves the tile, the feature its layer.
  paris->inc_ref();
  layer.Bind(nullptr);
  EXPECT_EQ(tree.root.m_data, nullptr);
  EXPECT_EQ(paris->GetLayer(), nullptr);
  paris->dec_ref();
}

// A root that arrives after the header was reloaded with a higher version
// is dropped, and the root is asked for again.
TEST_F(LayerLoad, StaleRootIsDropped) {
  Layer layer;
  layer.Bind("good");
  layer.Init();
  ASSERT_TRUE(Settle());
  layer.Init();
  qm::string header = GoodHeader();
  layer.file_info.version = 2;  // a reload's header, newer than the tile asked for
  ASSERT_TRUE(IssueAndSettle());
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kHeaderLoaded));
  EXPECT_EQ(layer.root, nullptr);
  EXPECT_EQ(tree.root.m_data, nullptr);
}

// A root newer than its header invalidates the layer: the header is asked
// for again (refresh), which fails with the network off; the old tree stays
// drawable and nothing more is asked.
TEST_F(LayerLoad, TileNewerThanItsHeaderReloadsOnceAndKeepsTheTree) {
  Layer layer;
  layer.Bind("newer");
  layer.Init();
  ASSERT_TRUE(Settle());
  layer.Init();
  ASSERT_TRUE(IssueAndSettle());
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kIdle));
  EXPECT_NE(layer.flags & Layer::kReload, 0);
  ASSERT_NE(layer.root, nullptr);
  EXPECT_TRUE(layer.Init());  // drawable while the header is fetched again
  ASSERT_TRUE(Settle());
  for (int frame = 0; frame < 5; ++frame) EXPECT_TRUE(layer.Init());
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(slots, 4u);
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kHeaderRequested));
  EXPECT_EQ(LoggedCount("newer missing header!"), 1u);
  EXPECT_EQ(layer.root->m_spans.size(), 2u);
}

// Another component's record on a tile's data list.
struct OtherRecord : base::NodeData {
  void release_child2(unsigned) override {}
};

// A root whose tiles go on: walking its children splits its own content
// into provisional children and asks for their tiles; a tile that arrives
// takes the provisional child's place (in the middle of the tile's data
// list); one that fails leaves its child failed, asked no more, until the
// tile tree lets the tile go.
TEST_F(LayerLoad, ChildTilesReplaceProvisionalChildrenOrFail) {
  Layer layer;
  ASSERT_TRUE(LoadReady(layer, "tree"));
  LayerNode* root = layer.root;
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->m_tile_header.GetChildMask(), 3u);
  tree.root.create_children();
  base::Node* west = tree.root.m_children[0];
  OtherRecord below, above;
  below.attach(west);

  LayerNode* out[4];
  EXPECT_EQ(root->load_children(layer, 3, 3, out), 3u);
  LayerNode* provisional = out[0];
  ASSERT_NE(provisional, nullptr);
  ASSERT_NE(out[1], nullptr);
  EXPECT_EQ(root->child_state(0), unsigned(LayerNode::kProvisional));
  EXPECT_EQ(root->child_state(1), unsigned(LayerNode::kProvisional));
  EXPECT_EQ(provisional->version(), 0u);
  EXPECT_EQ(provisional->m_vertices.size(), 2u);  // the root's line up to the cut
  EXPECT_EQ(root->m_loading, 3u);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(slots, 2u);
  // Asked once: a second walk while they load asks nothing more.
  root->load_children(layer, 3, 3, out);
  EXPECT_EQ(list.size(), 2u);
  above.attach(west);
  ASSERT_EQ(provisional->m_prev, &above);

  ASSERT_TRUE(IssueAndSettle());
  LayerNode* child = root->m_children[0];
  ASSERT_NE(child, nullptr);
  EXPECT_NE(child, provisional);
  EXPECT_EQ(root->child_state(0), unsigned(LayerNode::kFinal));
  EXPECT_EQ(child->version(), 1u);
  EXPECT_EQ(child->m_parent, root);
  ASSERT_EQ(child->m_vertices.size(), 2u);
  EXPECT_NEAR(child->m_vertices[0].y, 0.25, 1e-6);
  EXPECT_EQ(west->m_data, &above);
  EXPECT_EQ(above.m_next, child);
  EXPECT_EQ(child->m_prev, &above);
  EXPECT_EQ(child->m_next, &below);
  EXPECT_EQ(below.m_prev, child);

  EXPECT_EQ(root->child_state(1), unsigned(LayerNode::kFailed));
  EXPECT_EQ(root->m_loading, 2u);
  EXPECT_EQ(slots, 4u);
  for (int frame = 0; frame < 3; ++frame) root->load_children(layer, 3, 3, out);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(root->child_state(1), unsigned(LayerNode::kFailed));

  ASSERT_TRUE(tree.root.m_children[1]->release(false));
  EXPECT_EQ(root->child_state(1), unsigned(LayerNode::kNone));
  EXPECT_EQ(root->m_loading, 0u);
  EXPECT_EQ(root->m_children[1], nullptr);
  layer.Bind(nullptr);
  EXPECT_EQ(west->m_data, &above);
  EXPECT_EQ(above.m_next, &below);
}

// A child whose stored tile is older than the header, on the real server:
// the request asks for the header's version, so the stored copy is not
// enough and the tile must come from the network, which is off. The child
// fails once, is asked for no more (no request storm), its slot comes back,
// and nothing of the old tile reaches the tree.
TEST_F(LayerLoad, StoredChildOlderThanItsHeaderIsNotTakenAndNotAskedAgain) {
  Layer layer;
  ASSERT_TRUE(LoadReady(layer, "stalechild"));
  ASSERT_EQ(layer.file_info.version, 2u);
  LayerNode* root = layer.root;
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->version(), 2u);
  tree.root.create_children();
  root->load_child_simple(layer, 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].m_version, 2u);
  ASSERT_TRUE(IssueAndSettle());
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_EQ(root->load_child_simple(layer, 0), nullptr);
    EXPECT_TRUE(list.empty());
  }
  EXPECT_EQ(root->child_state(0), unsigned(LayerNode::kFailed));
  EXPECT_EQ(slots, 4u);
  EXPECT_EQ(tree.root.m_children[0]->m_data, nullptr);
  EXPECT_TRUE(layer.Init());  // the root stays drawable
  layer.Bind(nullptr);
}

// The root is replaced while its children's tiles are on their way: their
// answers find the new root on the root tile (which took the old one's
// children and loading bits) instead of the destroyed old one.
TEST_F(LayerLoad, ChildAnswersFindARootReplacedMeanwhile) {
  Layer layer;
  ASSERT_TRUE(LoadReady(layer, "tree"));
  tree.root.create_children();
  LayerNode* out[4];
  layer.root->load_children(layer, 3, 3, out);
  ASSERT_EQ(list.size(), 2u);
  LayerNode* old_root = layer.root;
  layer.SetState(Layer::kHeaderLoaded);  // the root asked for again
  layer.Init();
  ASSERT_EQ(list.size(), 3u);
  ASSERT_TRUE(IssueAndSettle());  // the root's answer first, then the children's
  ASSERT_NE(layer.root, old_root);
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kReady));
  EXPECT_EQ(layer.root->child_state(0), unsigned(LayerNode::kFinal));
  EXPECT_EQ(layer.root->child_state(1), unsigned(LayerNode::kFailed));
  ASSERT_NE(layer.root->m_children[0], nullptr);
  EXPECT_EQ(layer.root->m_children[0]->m_parent, layer.root);
  EXPECT_EQ(layer.root->m_children[0]->version(), 1u);
  EXPECT_EQ(slots, 4u);
}

// A tile that does not decode still goes into the tree, empty, and the
// layer is ready: one warning names the data set, the tile and the fault.
TEST_F(LayerLoad, UndecodableTileIsAnEmptyNodeWithOneWarning) {
  Layer layer;
  ASSERT_TRUE(LoadReady(layer, "badtile"));
  ASSERT_NE(layer.root, nullptr);
  EXPECT_EQ(tree.root.m_data, layer.root);
  EXPECT_TRUE(layer.root->m_vertices.empty());
  EXPECT_TRUE(layer.root->m_spans.empty());
  EXPECT_EQ(layer.features.size(), 0u);
  EXPECT_EQ(LoggedCount("badtile tile 0 refused (offset "), 1u);
  for (int frame = 0; frame < 3; ++frame) layer.Init();
  EXPECT_TRUE(list.empty());
}

// When a node asks for a child's tile: only for an announced child that is
// not loading, while the node is of the header's version; a child older
// than the header is asked for again with refresh (its stored copy is not
// enough), a missing one without.
TEST_F(LayerLoad, ChildTilesAreAskedForOnlyWhenMissingOrOlder) {
  struct Case {
    const char* what;
    uint32_t node_version;
    unsigned announced;
    int child_version;  // -1: no child
    unsigned state;
    bool loading;
    int asked;  // -1: nothing; else the refresh flag
  } cases[] = {
      {"missing", 2, 1, -1, LayerNode::kNone, false, 0},
      {"provisional", 2, 1, 0, LayerNode::kProvisional, false, 0},
      {"older than the header", 2, 1, 1, LayerNode::kFinal, false, 1},
      {"current", 2, 1, 2, LayerNode::kFinal, false, -1},
      {"failed", 2, 1, -1, LayerNode::kFailed, false, -1},
      {"loading", 2, 1, -1, LayerNode::kNone, true, -1},
      {"not announced", 2, 2, -1, LayerNode::kNone, false, -1},
      {"node of an older header", 1, 1, -1, LayerNode::kNone, false, -1},
  };
  tree.root.create_children();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layer layer;
    layer.file_info.version = 2;
    LayerNode* node = new LayerNode(&layer, nullptr);
    node->m_tile_header.SetVersion(c.node_version);
    node->m_tile_header.SetChildMask(c.announced);
    LayerNode::replace_node(layer.root, node, &tree.root);
    if (c.child_version >= 0) {
      node->m_children[0] = new LayerNode(&layer, node);
      node->m_children[0]->m_tile_header.SetVersion(uint32_t(c.child_version));
    }
    node->set_child_state(0, c.state);
    if (c.loading) node->m_loading = 1;
    for (bool simple : {true, false}) {
      SCOPED_TRACE(simple ? "load_child_simple" : "load_child");
      if (simple)
        node->load_child_simple(layer, 0);
      else
        node->load_child(layer, 0, true);
      if (c.asked < 0) {
        EXPECT_TRUE(list.empty());
        continue;
      }
      ASSERT_EQ(list.size(), 1u);
      EXPECT_EQ(list[0].m_node, tree.root.m_children[0]);
      EXPECT_EQ(list[0].m_version, 2u);
      EXPECT_EQ(list[0].m_flag, unsigned(c.asked));
      EXPECT_EQ(node->m_loading, 1u);
      EXPECT_EQ(slots, 3u);
      // Refused, as a paused server refuses it: slot and bit come back.
      CancelPostProcessor(list[0].m_processor);
      list.clear();
      EXPECT_EQ(node->m_loading, 0u);
      EXPECT_EQ(slots, 4u);
    }
    layer.Bind(nullptr);
  }
}

// A paused server refuses node tiles at once (the slot comes back and the
// child is asked for again later) while the header request waits for the
// server to go on.
TEST_F(LayerLoad, PausedServerRefusesTilesAndHoldsTheHeader) {
  Layer layer;
  layer.Bind("tree");
  s->SetPause(true);
  layer.Init();
  EXPECT_FALSE(servertest::PumpUntil(s, [this] { return slots == 4; }, 0.2));
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kHeaderRequested));
  s->SetPause(false);
  ASSERT_TRUE(Settle());
  layer.Init();
  ASSERT_TRUE(IssueAndSettle());
  ASSERT_TRUE(layer.Init());
  tree.root.create_children();
  LayerNode* out[4];
  s->SetPause(true);
  layer.root->load_children(layer, 1, 1, out);
  ASSERT_EQ(list.size(), 1u);
  ASSERT_TRUE(IssueAndSettle());
  EXPECT_EQ(layer.root->m_loading, 0u);
  EXPECT_EQ(layer.root->child_state(0), unsigned(LayerNode::kProvisional));
  s->SetPause(false);
  layer.root->load_children(layer, 1, 1, out);
  ASSERT_TRUE(IssueAndSettle());
  EXPECT_EQ(layer.root->child_state(0), unsigned(LayerNode::kFinal));
  EXPECT_EQ(layer.root->m_children[0]->version(), 1u);
}

// A tessellation factor that would give a tile billions of points is held
// to the per-segment limit, with one warning naming the tile.
TEST_F(LayerLoad, LoadedTileDensificationIsCappedWithAWarning) {
  Layer layer;
  layer.Bind("good");
  layer.tessellation_factor = 1e-12f;
  layer.Init();
  ASSERT_TRUE(Settle());
  layer.Init();
  ASSERT_TRUE(IssueAndSettle());
  ASSERT_TRUE(layer.Init());
  // Two rings: 3 + 2 segments, each cut at the limit.
  EXPECT_EQ(layer.root->m_vertices.size(), 7u + 5u * kMaxSegmentPoints);
  EXPECT_EQ(LoggedCount("good tile 0: densification capped"), 1u);
}

TEST_F(LayerLoad, InMemoryLayerIsReadyAtOnceWithAnEmptyRoot) {
  Layer layer;
  layer.Bind("*");
  EXPECT_TRUE(layer.Init());
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kReady));
  EXPECT_NE(layer.flags & Layer::kDynamic, 0);
  ASSERT_NE(layer.root, nullptr);
  EXPECT_EQ(layer.root->m_owner, &tree.root);
  EXPECT_EQ(layer.GetColumnCount(), 0u);
  EXPECT_EQ(layer.file_info.version, 0u);
  EXPECT_EQ(slots, 4u);
}

TEST_F(LayerLoad, GoodHeaderGivesColumnsAndTheTileVersion) {
  Layer layer;
  layer.Bind("good");
  EXPECT_FALSE(layer.Init());
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kHeaderRequested));
  EXPECT_EQ(slots, 3u);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kHeaderLoaded));
  EXPECT_EQ(layer.file_info.version, 1u);
  EXPECT_EQ(layer.file_info.geometry_type, 3u);
  EXPECT_EQ(layer.GetColumnCount(), 2u);
  EXPECT_EQ(layer.GetColumnIndex("iso_a3"), 1);
  EXPECT_EQ(layer.GetColumnIndex("none"), -1);
}

// Bad files and a missing one leave the layer asking for nothing more, with
// one message each, and every slot back. The server checks magic and
// version itself and refuses such a file as missing.
TEST_F(LayerLoad, FailedHeadersStayRequestedWithOneMessage) {
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"missing", "missing missing header!\n"},
      {"magic", "magic missing header!\n"},
      {"old", "old missing header!\n"},
      {"corrupt", "corrupt corrupt header (offset "},
  };
  for (const Case& c : cases) {
    Layer layer;
    layer.Bind(c.name);
    layer.Init();
    ASSERT_TRUE(Settle()) << c.name;
    for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(layer.Init()) << c.name;
    EXPECT_EQ(slots, 4u) << c.name;
    EXPECT_EQ(layer.GetState(), unsigned(Layer::kHeaderRequested)) << c.name;
    EXPECT_EQ(LoggedCount(c.message), 1u) << c.name;
    EXPECT_EQ(layer.GetColumnCount(), 0u) << c.name;
  }
}

// The layer's own checks, for files that reach it unchecked.
TEST(LayerHeaderAnswers, BadMagicAndVersionAreNamed) {
  filetest::CaptureLog();
  qm::string good = GoodHeader();
  qm::string magic = good, old = good;
  magic[0] = 'X';
  old[4] = 16;
  Layer layer;
  layer.Bind("roads");
  layer.SetState(Layer::kHeaderRequested);
  EXPECT_FALSE(layer.SetupHeader(magic.data(), magic.size(), 1, 3));
  EXPECT_TRUE(filetest::LoggedContaining("roads incompatible fourcc!\n"));
  EXPECT_FALSE(layer.SetupHeader(old.data(), old.size(), 1, 3));
  EXPECT_TRUE(filetest::LoggedContaining("roads incompatible file version! (file: 16, engine: 17)\n"));
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kHeaderRequested));
  EXPECT_EQ(layer.GetColumnCount(), 0u);
}

TEST_F(LayerLoad, NoFreeSlotQueuesNothingAndChangesNothing) {
  slots = 0;
  Layer layer;
  layer.Bind("good");
  EXPECT_FALSE(layer.Init());
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kIdle));
  slots = 4;
  layer.Init();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kHeaderLoaded));
}

// Without a server the load is refused at once: the slot comes back and
// the next Init asks again.
TEST_F(LayerLoad, WithoutServerTheSlotComesBack) {
  ILocalServer* server = global::local_server;
  global::local_server = nullptr;
  Layer layer;
  layer.Bind("good");
  layer.Init();
  global::local_server = server;
  EXPECT_EQ(slots, 4u);
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kIdle));
}

// A load whose layer was bound anew, released or destroyed meanwhile gives
// its slot back and leaves the layer alone.
TEST_F(LayerLoad, AnswersForAnEarlierBindingAreDropped) {
  Layer rebound;
  rebound.Bind("good");
  rebound.Init();
  rebound.Bind("magic");
  Layer* destroyed = new Layer;
  destroyed->Bind("good");
  destroyed->Init();
  delete destroyed;
  // Detached planet: the answers find no counter.
  unsigned* counter = CurrentLoadQueue().slots;
  ASSERT_TRUE(Settle());
  EXPECT_EQ(counter, &slots);
  EXPECT_EQ(rebound.GetState(), unsigned(Layer::kIdle));
  EXPECT_EQ(rebound.GetColumnCount(), 0u);
  EXPECT_EQ(LoggedCount("incompatible"), 0u);
}

TEST_F(LayerLoad, DetachedQueueTakesNoSlotBackAndNothingBreaks) {
  Layer layer;
  layer.Bind("good");
  layer.Init();
  CurrentLoadQueue() = LoadQueue();
  ASSERT_TRUE(servertest::PumpUntil(s, [&] { return layer.GetState() == Layer::kHeaderLoaded; }, 10));
  EXPECT_EQ(slots, 3u);
}

// Answers other than a file: unchanged makes the layer ready without
// touching its columns; cancelled sends it back to idle.
TEST(LayerHeaderAnswers, UnchangedKeepsColumnsAndCancelledGoesIdle) {
  Layer layer;
  layer.Bind("x");
  qm::string good = GoodHeader();
  ASSERT_TRUE(layer.SetupHeader(good.data(), good.size(), 3, 3));
  layer.flags |= Layer::kReload;
  layer.SetState(Layer::kHeaderRequested);
  EXPECT_TRUE(layer.SetupHeader(nullptr, 0, 0, 5));
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kReady));
  EXPECT_EQ(layer.flags & Layer::kReload, 0);
  EXPECT_EQ(layer.GetColumnCount(), 2u);
  EXPECT_EQ(layer.file_info.version, 3u);
  layer.SetState(Layer::kHeaderRequested);
  EXPECT_FALSE(layer.SetupHeader(nullptr, 0, 0, 2));
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kIdle));
  // Invalidate: ready goes idle with the reload flag, other states stay.
  layer.Invalidate();
  EXPECT_EQ(layer.flags & Layer::kReload, 0);
  layer.SetState(Layer::kReady);
  layer.Invalidate();
  EXPECT_EQ(layer.GetState(), unsigned(Layer::kIdle));
  EXPECT_NE(layer.flags & Layer::kReload, 0);
}

TEST(LayerColumns, AddedColumnsFollowTheHeadersAndEmptyKeysAddNothing) {
  Layer layer;
  qm::string good = GoodHeader();
  ASSERT_TRUE(layer.SetupHeader(good.data(), good.size(), 1, 3));
  const M_Column* first = layer.GetColumn(0);
  const unsigned char* key = first->key.data;
  EXPECT_EQ(layer.AddColumnNum("", "x", 1.0), -1);
  EXPECT_EQ(layer.AddColumnNum(nullptr, "x", 1.0), -1);
  EXPECT_EQ(layer.GetColumnCount(), 2u);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(layer.AddColumnNum("pop_est", "people", double(i)), 2 + i);
  // The header's column still reads its own bytes after the list grew.
  EXPECT_EQ(layer.GetColumn(0)->key.data, key);
  EXPECT_STREQ(reinterpret_cast<const char*>(layer.GetColumn(0)->key.data), "pop_est");
  EXPECT_EQ(layer.GetColumnIndex("pop_est"), 41);
  double v;
  std::memcpy(&v, layer.GetColumn(41)->value.data, 8);
  EXPECT_EQ(v, 39.0);
  EXPECT_STREQ(reinterpret_cast<const char*>(layer.GetColumn(41)->extra.data), "people");
  EXPECT_EQ(layer.GetColumn(42), nullptr);
  core::static_buffer bytes;
  bytes.data = const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>("ab"));
  bytes.length = 2;
  EXPECT_EQ(layer.AddColumnBin("k", nullptr, bytes), 42);
  EXPECT_EQ(layer.GetColumn(42)->value.length, 2u);
  EXPECT_EQ(layer.GetColumn(42)->bits, 0u | 1u);
}

// The planet goes while loads are in flight: the trees go with it, the
// answers find no counter and no layer to put a node into, and the layers
// ask again under the next planet.
TEST_F(LayerLoad, DetachedPlanetLeavesLoadsNothingToTouch) {
  LayerMgr& mgr = LayerMgr::Get();
  Layer* ready = mgr.areas.create();
  Layer* rooting = mgr.areas.create();
  Layer* heading = mgr.areas.create();
  for (Layer* l : {ready, rooting}) {
    l->Bind("good");
    l->Init();
  }
  ASSERT_TRUE(Settle());
  ready->Init();
  ASSERT_TRUE(IssueAndSettle());
  ASSERT_NE(ready->root, nullptr);
  rooting->Init();  // root in flight
  heading->Bind("good");
  heading->Init();  // header in flight
  while (!list.empty()) {
    base::LoadData load = list.back();
    list.pop_back();
    s->LoadLayer(load.m_node, load.m_layer, load.m_version, load.m_flag != 0, load.m_processor);
  }
  EXPECT_EQ(slots, 2u);
  mgr.Detach();
  EXPECT_EQ(tree.root.m_data, nullptr);
  EXPECT_EQ(ready->root, nullptr);
  EXPECT_EQ(ready->GetState(), unsigned(Layer::kHeaderLoaded));
  EXPECT_EQ(rooting->GetState(), unsigned(Layer::kHeaderLoaded));
  EXPECT_EQ(heading->GetState(), unsigned(Layer::kIdle));
  servertest::PumpUntil(s, [] { return false; }, 0.3);  // the answers arrive
  EXPECT_EQ(slots, 2u);  // nothing given back to the detached counter
  EXPECT_EQ(rooting->root, nullptr);
  EXPECT_EQ(tree.root.m_data, nullptr);
  EXPECT_EQ(heading->GetState(), unsigned(Layer::kIdle));
  // The next planet: everything is asked for again.
  slots = 4;
  mgr.SetLoadQueue(&slots, &list);
  CurrentLoadQueue().root_tile = &tree.root;
  for (Layer* l : {ready, rooting, heading}) mgr.areas.enable(l);
  EXPECT_TRUE(mgr.WantsFrame());
  mgr.InitLayers();
  ASSERT_TRUE(IssueAndSettle());
  mgr.InitLayers();
  ASSERT_TRUE(IssueAndSettle());
  for (Layer* l : {ready, rooting, heading}) {
    EXPECT_EQ(l->GetState(), unsigned(Layer::kReady));
    l->Bind(nullptr);
    mgr.areas.disable(l);
  }
  EXPECT_TRUE(mgr.WantsFrame());  // the frame that shows them gone
  mgr.InitLayers();
  EXPECT_FALSE(mgr.WantsFrame());
  mgr.Detach();
}

// A frame is wanted while an enabled layer would queue a load; a layer
// whose header failed wants none.
TEST_F(LayerLoad, FramesAreWantedWhileALayerWouldLoad) {
  LayerMgr& mgr = LayerMgr::Get();
  mgr.SetLoadQueue(&slots, &list);
  Layer* missing = mgr.points.create();
  Layer* good = mgr.points.create();
  missing->Bind("missing");
  good->Bind("good");
  EXPECT_FALSE(mgr.WantsFrame());  // nothing enabled
  mgr.points.enable(missing);
  EXPECT_TRUE(mgr.WantsFrame());
  mgr.InitLayers();
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(mgr.WantsFrame());  // failed for good
  mgr.points.enable(good);
  EXPECT_TRUE(mgr.WantsFrame());
  mgr.InitLayers();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(mgr.WantsFrame());  // header loaded: the root comes next
  mgr.InitLayers();
  ASSERT_TRUE(IssueAndSettle());
  EXPECT_FALSE(mgr.WantsFrame());
  for (Layer* l : {missing, good}) {
    l->Bind(nullptr);
    mgr.points.disable(l);
  }
  mgr.Detach();
}

TEST(LayerContainers, EnabledListsHoldEachLayerOnceOrderedByGroup) {
  LayerContainer c;
  Layer* a = c.create();
  Layer* b = c.create();
  Layer* d = c.create();
  a->group_id = 5;
  b->group_id = 1;
  d->group_id = 5;
  c.enable(d);
  c.enable(a);
  c.enable(b);
  c.enable(a);
  EXPECT_EQ(c.enabled(), (qm::vector<Layer*>{b, d, a}));
  c.disable(d);
  c.disable(d);
  EXPECT_EQ(c.enabled(), (qm::vector<Layer*>{b, a}));
  EXPECT_EQ(c.all(), (qm::vector<Layer*>{a, b, d}));
}

}  // namespace

namespace {

// A line search over a root whose tiles go on asks for the children it
// needs instead of answering from the root: nothing the first time (the
// loads queued, and a frame wanted to issue them), the west child's segment
// once its tile has arrived.
TEST_F(LayerLoad, LineSearchAsksForChildTilesAndFindsTheFinerAnswer) {
  LayerMgr& mgr = LayerMgr::Get();
  mgr.SetLoadQueue(&slots, &list);
  Layer& layer = *mgr.lines.create();
  ASSERT_TRUE(LoadReady(layer, "tree"));
  mgr.lines.enable(&layer);
  mgr.InitLayers();
  EXPECT_FALSE(mgr.WantsFrame());  // ready, nothing to load
  DataSearch search;
  search.setsize(1);
  search.max_distance = 1;
  search.location = Vector2<double>(-0.75, 0.3);
  FindNearestLines(layer, search);
  EXPECT_EQ(search.count(), 0u);
  EXPECT_FALSE(list.empty());  // the child loads, for the next frame
  EXPECT_TRUE(mgr.WantsFrame());
  ASSERT_TRUE(IssueAndSettle());
  EXPECT_FALSE(mgr.WantsFrame());
  FindNearestLines(layer, search);
  ASSERT_EQ(search.count(), 1u);
  EXPECT_NEAR(search.results[0].distance, 0.05 * 0.05, 1e-6);
  EXPECT_NEAR(search.results[0].point.y, 0.25, 1e-6);
  ASSERT_NE(search.results[0].feature, nullptr);
  EXPECT_EQ(search.results[0].feature->GetUUID().bytes[0], 9);
  search.clear();
  layer.Bind(nullptr);
  mgr.lines.disable(&layer);
  mgr.Detach();
}

}  // namespace
