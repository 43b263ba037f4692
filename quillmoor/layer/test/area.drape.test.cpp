// Area layers draped over the tiles: the coverage of a node's polygons on
// the 128 x 128 grid, the layer texture's polygon list and its repaints,
// the manager's texture pool, the colours a feature filter gives, and the
// frame passes. No device: the drape is read from the shared image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "framework/core/util/uuid.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/layer/area/area.drape.h"
#include "quillmoor/layer/area/layer.texture.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/layer.load.queue.h"
#include "quillmoor/layer/layer.mgr.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/vector.layer.h"
#include "quillmoor/localserver/test/tile.fixture.h"

using namespace VectorLayer;

namespace {

constexpr uint32_t kRed = 0xff0000ffu, kBlue = 0xffff0000u, kGreen = 0xff00ff00u;

// Colours features by a table; features not in it (and null) get `none`.
class TableColours : public IFeatureFilter {
 public:
  TableColours() : IFeatureFilter(0) {}
  uint32_t GetVersion() const override { return version; }
  uint32_t GetColor(const IFeature* feature) const override {
    ++calls;
    if (!feature) ++null_calls;
    auto found = colours.find(feature);
    return found == colours.end() ? none : found->second;
  }
  uint32_t version = 1;
  uint32_t none = 0x80808080u;
  std::map<const IFeature*, uint32_t> colours;
  mutable int calls = 0, null_calls = 0;
};

// A point of the tile at fractions (fx, fy) of its width and height from
// its south-west corner.
Vector2<double> At(const base::Node* tile, double fx, double fy) {
  const AABR<double>& r = tile->m_region;
  return {r.min.x + fx * (r.max.x - r.min.x), r.min.y + fy * (r.max.y - r.min.y)};
}

using Ring = std::vector<Vector2<double>>;

// A closed rectangle ring in tile fractions.
Ring Box(const base::Node* tile, double x0, double y0, double x1, double y1) {
  return {At(tile, x0, y0), At(tile, x1, y0), At(tile, x1, y1), At(tile, x0, y1), At(tile, x0, y0)};
}

class AreaDrape : public ::testing::Test {
 protected:
  void SetUp() override {
    VectorLayer::Initialize();
    layer.file_info.geometry_type = 3;
    tile = tree.Reach(5);
  }
  // A node on `tile` with one polygon per entry of `polygons` (its rings),
  // each of `feature` (null: none).
  LayerNode* MakeNode(const std::vector<std::vector<Ring>>& polygons, Feature* feature = nullptr) {
    auto* node = new LayerNode(&layer, nullptr);
    for (const std::vector<Ring>& rings : polygons) {
      PolygonX p;
      p.first = uint32_t(node->m_spans.size());
      for (const Ring& ring : rings) {
        FeatureRef span;
        span.feature = feature;
        if (feature) feature->inc_ref();
        span.first = uint32_t(node->m_vertices.size());
        for (const Vector2<double>& v : ring) node->m_vertices.push_back(v);
        span.end = uint32_t(node->m_vertices.size());
        node->m_spans.push_back(span);
      }
      p.end = uint32_t(node->m_spans.size());
      node->m_polygons.push_back(p);
    }
    node->attach(tile);
    nodes.emplace_back(node);
    return node;
  }
  // Cell (x, y) of the shared drape image, packed.
  static uint32_t Pixel(unsigned x, unsigned y) {
    const uint8_t* p = LayerTexture::SharedImage() + 4 * (y * 128 + x);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }

  servertest::NodeTree tree;
  base::Node* tile = nullptr;
  Layer layer;
  std::vector<std::unique_ptr<LayerNode>> nodes;
};

TEST_F(AreaDrape, CoverageKindsAndCountsFollowTheOddEvenRule) {
  const double kNaN = std::nan("");
  struct Case {
    const char* what;
    std::vector<Ring> rings;
    unsigned kind;
    unsigned cells;  // covered, for partial ones
  } cases[] = {
      {"larger than the tile: clamped to its edges", {Box(tile, -0.5, -0.5, 1.5, 1.5)}, PolygonX::kWhole, 0},
      {"the west half", {Box(tile, 0, 0, 0.5, 1)}, PolygonX::kPartial, 64 * 128},
      {"a square with a square hole",
       {Box(tile, 0, 0, 0.5, 0.5), Box(tile, 0.125, 0.125, 0.375, 0.375)},
       PolygonX::kPartial,
       64 * 64 - 32 * 32},
      {"wholly east of the tile: squashed onto its edge", {Box(tile, 1.5, 0, 2, 1)}, PolygonX::kEmpty, 0},
      {"a triangle (four vertices with the closing one)",
       {{At(tile, 0, 0), At(tile, 1, 0), At(tile, 0, 1), At(tile, 0, 0)}},
       PolygonX::kPartial,
       0},
      {"a ring of three vertices is no area", {{At(tile, 0, 0), At(tile, 1, 0), At(tile, 0, 1)}}, PolygonX::kEmpty, 0},
      {"a vertex that is not a number: its two edges skipped",
       {{At(tile, 0, 0), At(tile, 0.5, 0), At(tile, 0.5, 1), Vector2<double>(kNaN, kNaN), At(tile, 0.5, 1),
         At(tile, 0, 1), At(tile, 0, 0)}},
       PolygonX::kPartial,
       64 * 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayerNode* node = MakeNode({c.rings});
    prepare2d(*node);
    const PolygonX& p = node->m_polygons[0];
    EXPECT_EQ(p.coverage(), c.kind);
    if (c.kind != PolygonX::kPartial) {
      EXPECT_TRUE(p.scan.buffer.empty());  // no buffer kept
      continue;
    }
    unsigned covered = 0;
    for (unsigned i = 1; i < p.scan.run_words(); i += 2) covered += p.scan.runs()[i];
    if (c.cells) {
      EXPECT_EQ(covered, c.cells);
    }
  }
}

TEST_F(AreaDrape, PaintedRunsStartAtTheSouthWestCornerAndLeaveHolesOpen) {
  // Red over the south-west quarter with a hole; blue over the east half,
  // half-transparent green over its north half.
  LayerNode* node = MakeNode({{Box(tile, 0, 0, 0.5, 0.5), Box(tile, 0.125, 0.125, 0.375, 0.375)},
                              {Box(tile, 0.5, 0, 1, 1)},
                              {Box(tile, 0.5, 0.5, 1, 1)}});
  prepare2d(*node);
  LayerTexture texture;
  texture.AppendPoly(&node->m_polygons[0].scan, kRed);
  texture.AppendPoly(&node->m_polygons[1].scan, kBlue);
  texture.AppendPoly(&node->m_polygons[2].scan, 0x8000ff00u);
  ASSERT_EQ(texture.Prepare(tile->m_id), ILayerTexture::kImage);
  EXPECT_EQ(Pixel(2, 2), kRed);
  EXPECT_EQ(Pixel(63, 63), kRed);
  EXPECT_EQ(Pixel(32, 32), kRed & 0x00ffffffu);  // the hole: the background
  EXPECT_EQ(Pixel(10, 100), kRed & 0x00ffffffu);  // north of the square
  EXPECT_EQ(Pixel(64, 0), kBlue);
  EXPECT_EQ(Pixel(127, 63), kBlue);
  EXPECT_EQ(Pixel(127, 127), 0xff7f8000u);  // green over blue, source over
}

// Runs that would reach past the grid (a skip or length from a damaged
// list) stop at its last cell.
TEST_F(AreaDrape, PainterNeverWritesPastTheLastCell) {
  std::vector<uint8_t> pixels(4 * cpoly::kGridCells + 4, 0);
  cpoly runs;
  runs.buffer = {uint16_t(4 * (cpoly::kGridCells - 2)), 100, 4, 7};
  runs.end = 4;
  PaintRuns(runs, kRed, pixels.data());
  EXPECT_EQ(pixels[4 * (cpoly::kGridCells - 1)], 0xff);  // the last cell painted
  for (size_t i = 4 * cpoly::kGridCells; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], 0) << i;
}

TEST_F(AreaDrape, PolygonListAndPrepareAnswers) {
  LayerNode* node = MakeNode({{Box(tile, 0, 0, 0.5, 1)}});
  prepare2d(*node);
  const cpoly* half = &node->m_polygons[0].scan;
  struct Step {
    const cpoly* coverage;
    uint32_t colour;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<uint32_t> list;  // colours of the entries
    unsigned kind;
    uint32_t uniform;
  } cases[] = {
      {"nothing", {}, {}, ILayerTexture::kNothing, 0},
      {"a partial polygon puts its colour without alpha below itself", {{half, kRed}}, {kRed & 0xffffffu, kRed},
       ILayerTexture::kImage, kRed & 0xffffffu},
      {"a whole-tile polygon after others leaves only itself", {{half, kRed}, {nullptr, kBlue}}, {kBlue},
       ILayerTexture::kUniform, kBlue},
      {"partial polygons over a whole-tile one", {{nullptr, kBlue}, {half, kRed}}, {kBlue, kRed},
       ILayerTexture::kImage, kBlue},
      {"alpha 0 is ignored", {{half, 0x00ffffffu}, {nullptr, 0x00ff0000u}}, {}, ILayerTexture::kNothing, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayerTexture texture;
    for (const Step& s : c.steps) texture.AppendPoly(s.coverage, s.colour);
    std::vector<uint32_t> list;
    for (const LTPoly& p : texture.polygons()) list.push_back(p.colour);
    EXPECT_EQ(list, c.list);
    EXPECT_EQ(texture.Prepare(tile->m_id), c.kind);
    EXPECT_EQ(texture.GetUniformColor(), c.uniform);
    EXPECT_TRUE(texture.polygons().empty());
  }
}

TEST_F(AreaDrape, DrapeIsRepaintedOnlyWhenTileListOrColoursChange) {
  LayerNode* node = MakeNode({{Box(tile, 0, 0, 0.5, 1)}, {Box(tile, 0.5, 0, 1, 1)}});
  prepare2d(*node);
  const cpoly* west = &node->m_polygons[0].scan;
  const cpoly* east = &node->m_polygons[1].scan;
  LayerTexture texture;
  auto frame = [&](uint64_t id, uint32_t east_colour, bool invalidate = false) {
    texture.ClearFrameBits();
    if (invalidate) texture.Invalidate();
    texture.AppendPoly(west, kRed);
    texture.AppendPoly(east, east_colour);
    return texture.Prepare(id);
  };
  EXPECT_EQ(frame(5, kBlue), ILayerTexture::kImage);
  EXPECT_EQ(texture.paints(), 1u);
  EXPECT_EQ(frame(5, kBlue), ILayerTexture::kImage);  // settled: kept
  EXPECT_EQ(texture.paints(), 1u);
  EXPECT_EQ(frame(5, kBlue, true), ILayerTexture::kImage);
  EXPECT_EQ(texture.paints(), 2u);
  EXPECT_EQ(frame(6, kBlue), ILayerTexture::kImage);  // another tile
  EXPECT_EQ(texture.paints(), 3u);
  EXPECT_EQ(texture.GetLastTileId(), 6u);
  EXPECT_EQ(frame(6, kGreen), ILayerTexture::kImage);  // a colour changed without Invalidate
  EXPECT_EQ(texture.paints(), 4u);
  EXPECT_EQ(texture.Prepare(6), ILayerTexture::kNothing);  // nothing given
  EXPECT_EQ(texture.GetLastTileId(), 6u);
  texture.Reset();
  EXPECT_EQ(texture.GetLastTileId(), LayerTexture::kNoTile);
  EXPECT_EQ(frame(6, kGreen), ILayerTexture::kImage);
  EXPECT_EQ(texture.paints(), 5u);
}

TEST_F(AreaDrape, PoolHandsOutUnboundTexturesAndNoneBeyondIt) {
  LayerMgr& mgr = LayerMgr::Get();
  mgr.PrepareTexturePool(3);
  ASSERT_GE(mgr.texture_pool().size(), 3u);
  const size_t size = mgr.texture_pool().size();
  // One tile keeps its texture; the others take the rest.
  mgr.texture_pool()[1]->MarkBound();
  ILayerTexture* a = mgr.GetUnboundTexture();
  ILayerTexture* b = mgr.GetUnboundTexture();
  EXPECT_EQ(a, mgr.texture_pool()[0]);
  EXPECT_EQ(b, mgr.texture_pool()[2]);
  for (size_t i = 3; i < size; ++i) mgr.GetUnboundTexture();
  EXPECT_EQ(mgr.GetUnboundTexture(), nullptr);  // more than announced
  EXPECT_EQ(mgr.GetUnboundTexture(), nullptr);
  // The next frame: every texture free again; a smaller count removes none.
  mgr.PrepareTexturePool(1);
  EXPECT_EQ(mgr.texture_pool().size(), size);
  EXPECT_EQ(mgr.GetUnboundTexture(), mgr.texture_pool()[0]);
}

TEST_F(AreaDrape, FilterColoursPolygonsByTheirFirstRingsFeatureAndAgainOnlyWhenItChanges) {
  Feature* france = layer.AddFeature(QMID{{1}});
  LayerNode* node = MakeNode({{Box(tile, 0, 0, 0.5, 1)}}, france);
  LayerNode* featureless = MakeNode({{Box(tile, 0.5, 0, 1, 1)}});
  TableColours filter;
  filter.colours[france] = kBlue;
  EXPECT_TRUE(node->filter_color(&filter));
  EXPECT_EQ(node->m_polygons[0].colour, kBlue);
  EXPECT_TRUE(featureless->filter_color(&filter));
  EXPECT_EQ(featureless->m_polygons[0].colour, filter.none);
  EXPECT_EQ(filter.null_calls, 1);  // a polygon without a feature asks with null

  const int calls = filter.calls;
  EXPECT_FALSE(node->filter_color(&filter));  // same filter, same version
  EXPECT_EQ(filter.calls, calls);
  filter.version = 2;  // same colours: recomputed, nothing changed
  EXPECT_FALSE(node->filter_color(&filter));
  EXPECT_EQ(filter.calls, calls + 1);
  TableColours other;  // another filter of the same version
  other.version = 2;
  other.colours[france] = kRed;
  EXPECT_TRUE(node->filter_color(&other));
  EXPECT_EQ(node->m_polygons[0].colour, kRed);
  EXPECT_FALSE(node->filter_color(nullptr));
}

// Tiled lines, and an in-memory layer of the line list (header type 0).
TEST_F(AreaDrape, LineNodesColourTheirSpansVerticesAndFeatures) {
  layer.file_info.geometry_type = 1;
  Layer& in_memory = *LayerMgr::Get().lines.create();
  in_memory.Bind("*");
  ASSERT_TRUE(in_memory.Init());
  for (Layer* l : {&layer, &in_memory}) {
    SCOPED_TRACE(l == &layer ? "tiled" : "in memory");
    Feature* road = l->AddFeature(QMID{{2}});
    auto* node = new LayerNode(l, nullptr);
    nodes.emplace_back(node);
    node->m_vertices.assign(5, Vector2<double>(0, 0));
    road->inc_ref();
    node->m_spans = {{road, 0, 3, 0, 1}, {nullptr, 3, 5, 0, 1}};
    TableColours filter;
    filter.colours[road] = kGreen;
    EXPECT_TRUE(node->filter_color(&filter));
    EXPECT_EQ(node->m_vertex_colours, (qm::vector<uint32_t>{kGreen, kGreen, kGreen, filter.none, filter.none}));
    EXPECT_EQ(road->m_colour, kGreen);
  }
}

// The manager's passes over a layer whose root tile is drawn: what reaches
// the tile's texture.
class AreaFrame : public AreaDrape {
 protected:
  void SetUp() override {
    AreaDrape::SetUp();
    CurrentLoadQueue().root_tile = &tree.root;
    CurrentLoadQueue().slots = &slots;
    CurrentLoadQueue().list = &list;
    area = mgr.areas.create();
    area->Bind("*");  // in memory: ready with an empty root on the root tile
    area->file_info.geometry_type = 3;
    mgr.areas.enable(area);
    area->Init();
    ASSERT_NE(area->root, nullptr);
    tile = &tree.root;
    LayerNode* root = area->root;
    root->m_vertices = {At(tile, 0, 0), At(tile, 0.5, 0), At(tile, 0.5, 1), At(tile, 0, 1), At(tile, 0, 0)};
    root->m_spans = {{nullptr, 0, 5, 0, 1}};
    root->m_polygons.resize(1);
    root->m_polygons[0].first = 0;
    root->m_polygons[0].end = 1;
    tile->m_drawn = 1;
  }
  void TearDown() override {
    tile->m_drawn = 0;
    tile->m_layer_texture = nullptr;
    mgr.areas.disable(area);
    area->Release();
    mgr.SetAreas3D(false);
    CurrentLoadQueue() = LoadQueue();
  }
  // One frame as the planet runs it; what the root tile's texture got.
  size_t Frame(unsigned leaves, bool three_d) {
    mgr.SetAreas3D(three_d);
    mgr.PrepareTexturePool(1);
    auto* texture = static_cast<LayerTexture*>(mgr.GetUnboundTexture());
    tile->m_layer_texture = texture;
    mgr.PreRender(camera, leaves);
    const size_t after_pre = texture->polygons().size();
    mgr.Render(camera, leaves);
    EXPECT_EQ(texture->polygons().size(), after_pre) << "the pass after the surface drapes nothing";
    texture->Prepare(tile->m_id);
    return after_pre;
  }
  LayerMgr& mgr = LayerMgr::Get();
  Layer* area = nullptr;
  unsigned slots = 4;
  qm::rawarray<base::LoadData> list;
  base::Camera camera;
  TableColours filter;  // outlives the layer's reference, dropped in TearDown
};

TEST_F(AreaFrame, DrapedBeforeTheSurfaceOnlyWithTheSwitchOffAndLeavesToDraw) {
  EXPECT_EQ(Frame(1, false), 2u);  // background and the west half
  EXPECT_EQ(Frame(1, true), 0u);
  EXPECT_EQ(Frame(0, false), 0u);
}

// An in-memory layer of the area list (header type 0, as binding "*" leaves
// it) drawn one level past its root tile: a square across the root's cut is
// painted into both children's drapes, each its own half in the feature
// filter's colour with the background around it.
TEST_F(AreaFrame, InMemoryPolygonIsPaintedPastItsRootInItsFilterColour) {
  area->file_info.geometry_type = 0;
  LayerNode* root = area->root;
  root->m_vertices = {At(tile, 0.25, 0.25), At(tile, 0.75, 0.25), At(tile, 0.75, 0.75), At(tile, 0.25, 0.75),
                      At(tile, 0.25, 0.25)};
  root->group_features();
  filter.none = kBlue;
  area->AddFeatureFilter(&filter);
  tile->m_drawn = 0;
  tile->m_traversed = 3;
  tile->create_children();
  ASSERT_EQ(tile->get_child_count(), 2u);
  mgr.PrepareTexturePool(2);
  for (unsigned i = 0; i < 2; ++i) {
    tile->m_children[i]->m_drawn = 1;
    tile->m_children[i]->m_layer_texture = mgr.GetUnboundTexture();
  }
  mgr.PreRender(camera, 2);
  const uint32_t background = kBlue & 0x00ffffffu;
  const struct {
    unsigned x, y;
    uint32_t west, east;  // in the west child (0) and the east one (1)
  } cells[] = {{96, 64, kBlue, background}, {32, 64, background, kBlue}, {96, 16, background, background},
               {32, 112, background, background}};
  for (unsigned i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "west child" : "east child");
    base::Node* child = tile->m_children[i];
    auto* texture = static_cast<LayerTexture*>(child->m_layer_texture);
    ASSERT_EQ(texture->Prepare(child->m_id), ILayerTexture::kImage);
    for (const auto& c : cells) EXPECT_EQ(Pixel(c.x, c.y), i == 0 ? c.west : c.east) << c.x << ", " << c.y;
    child->m_layer_texture = nullptr;
  }
}

TEST_F(AreaFrame, EnablingOrDisablingAsksForOneFrame) {
  Frame(1, false);
  EXPECT_FALSE(mgr.WantsFrame());
  mgr.areas.disable(area);
  EXPECT_TRUE(mgr.WantsFrame());
  Frame(1, false);
  EXPECT_FALSE(mgr.WantsFrame());
  mgr.areas.enable(area);
  mgr.areas.enable(area);  // listed once
  EXPECT_EQ(std::count(mgr.areas.enabled().begin(), mgr.areas.enabled().end(), area), 1);
  EXPECT_TRUE(mgr.WantsFrame());
}

}  // namespace
