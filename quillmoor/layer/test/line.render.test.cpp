// A line layer's rows as the device sees them, on a device that records the
// calls that matter: the running size across rows (a negative size scales
// the rows before it; only positive sizes reach the rasterizer), blending
// for smooth rows and translucent colours, one strip per span when
// stippled, span by span for a node past 16-bit indices, points for
// rendering mode 1, the pass matrix by depth order, and nothing drawn when
// no row draws; and the line labels offered. Then dynamic point layers:
// their points drawn and their labels offered unforced, keyed apart per
// node, while a tiled point layer draws nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/global.h"
#include "framework/framework/test/null.device.h"
#include "interfaces/framework/renderer.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/line/hidden.segments.h"
#include "quillmoor/layer/line/line.render.h"
#include "quillmoor/layer/line/repeated.segments.h"
#include "quillmoor/layer/line/short.segments.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/point/point.render.h"
#include "quillmoor/layer/test/offer.recorder.h"
#include "quillmoor/layer/vector.layer.h"
#include "framework/generic/math/polar.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/localserver/test/tile.fixture.h"

namespace {

using VectorLayer::FeatureRef;
using VectorLayer::Layer;
using VectorLayer::LayerNode;
using VectorLayer::NodeStyle;

std::vector<std::string>* g_log = nullptr;

template <typename... T>
void Log(T... parts) {
  std::ostringstream s;
  (s << ... << parts);
  g_log->push_back(s.str());
}

struct RecordingRasterizer : IRasterizer {
  void SetFaceCull(bool) override {}
  void EnableFaceCull() override {}
  void DisableFaceCull() override {}
  void SetFrontFace(bool) override {}
  void SetShadeModelFlat() override {}
  void SetShadeModelSmooth() override {}
  void SetFrontFill(bool) override {}
  void SetBackFill(bool) override {}
  void SetColorMask(unsigned, unsigned, unsigned, unsigned) override {}
  void SetStencilMask(unsigned) override {}
  void SetDepthMask(bool) override {}
  void SetDepthRange(double, double) override {}
  void SetPointSize(float size) override { Log("point size ", size); }
  void SetLineWidth(float width) override { Log("line width ", width); }
  void SetPointSmoothing(bool) override {}
  void SetLineSmoothing(bool) override {}
  void SetLineStipple(unsigned, unsigned) override {}
  void EnablePointSprites() override {}
  void DisablePointSprites() override {}
  void EnableDither() override {}
  void DisableDither() override {}
};

struct RecordingBlend : IBlend {
  void SetEnabled(bool on) override { Log("blend ", on ? "on" : "off"); }
  void SetEquation(BlendingEquation) override {}
  void SetEquation(BlendingEquation, BlendingEquation) override {}
  void SetFunction(BlendingFactor, BlendingFactor) override {}
  void SetFunction(BlendingFactor, BlendingFactor, BlendingFactor, BlendingFactor) override {}
  void SetLogicOp(LogicOp) override {}
  void SetConstantColor(const Vector4<float>&) override {}
};

struct RecordingSolid : IRendererSolid {
  void BindVertexPosition(IBufferObject*, unsigned, IOpenGL::ElementType, bool, unsigned, unsigned) override {}
  void BindVertexPosition(const void*, unsigned, IOpenGL::ElementType, bool, unsigned) override {}
  void BindVertexColor(IBufferObject*, unsigned, IOpenGL::ElementType, bool, unsigned, unsigned) override {}
  void BindVertexColor(const void*, unsigned, IOpenGL::ElementType, bool, unsigned) override {}
  void BindVertexColor(Vector4<float>) override {}
  void SetTransform(Matrix44<float> mvp) override { transforms.push_back(mvp); }
  std::vector<Matrix44<float>> transforms;
};

struct RecordingGL : test::NullDevice {
  RecordingGL() {
    m_rasterizer = &rasterizer;
    m_fragment_test = &fragment_test;
    m_blend = &blend;
    m_renderer_solid = &solid;
  }
  void Render(PrimitiveType mode, unsigned count, unsigned first) override {
    Log(mode == kPoints ? "points " : mode == kLineStrip ? "strip " : "other ", count, "@", first);
  }
  void RenderIndexed(PrimitiveType mode, const void*, unsigned count) override {
    Log(mode == kLines ? "lines " : "other ", count);
  }
  RecordingRasterizer rasterizer;
  test::NullFragmentTest fragment_test;
  RecordingBlend blend;
  RecordingSolid solid;
};

// Writes the same style whatever the scale.
class FixedStyle : public VectorLayer::INodeFilter {
 public:
  FixedStyle() : INodeFilter(0) {}
  void GetStyle(double, NodeStyle* style) const override { *style = m_style; }
  NodeStyle m_style;
};

NodeStyle Lines(float size, unsigned depth_order = 0) {
  NodeStyle s;
  s.rendering_mode = 2;
  s.size = size;
  s.depth_order = depth_order;
  s.foreground = 0xffffcc99u;
  return s;
}

// A ready layer whose root, on a tile of level 1, holds two spans of 3 and
// 2 vertices (6 indices of line pairs).
class LineRender : public ::testing::Test {
 protected:
  void SetUp() override {
    VectorLayer::Initialize();
    global::gl = &gl;
    g_log = &log;
    tile = tree.Level(1)[0];
    node = new LayerNode(&layer, nullptr);
    const Vector2<double> c = tile->m_region.Center();
    for (int i = 0; i < 5; ++i) node->m_vertices.push_back(Vector2<double>(c.x + 0.01 * i, c.y));
    node->m_spans.push_back(FeatureRef{nullptr, 0, 3});
    node->m_spans.push_back(FeatureRef{nullptr, 3, 5});
    node->generate_indices();
    node->attach(tile);
    layer.root = node;
    layer.SetState(Layer::kReady);
    for (unsigned row = 0; row < Layer::kRows; ++row) layer.AddNodeFilter(row, &rows[row]);
    camera.m_position = Vector4<double>(0, 0, 0, 1);  // an eye inside the globe: nothing hidden
  }
  void TearDown() override {
    global::gl = nullptr;
    g_log = nullptr;
  }
  // The calls of one pass with those row styles, without the end's resets.
  std::vector<std::string> Draw(std::vector<NodeStyle> styles) {
    styles.resize(Layer::kRows);
    for (unsigned row = 0; row < Layer::kRows; ++row) rows[row].m_style = styles[row];
    log.clear();
    gl.solid.transforms.clear();
    VectorLayer::RenderLineLayer(layer, camera, nullptr, nullptr);
    // RenderEnd's resets: line width 1, point size 1, blending off.
    std::vector<std::string> drawn(log.begin(), log.end() - 3);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"line width 1", "point size 1", "blend off"}));
    return drawn;
  }

  RecordingGL gl;
  std::vector<std::string> log;
  servertest::NodeTree tree;
  base::Node* tile = nullptr;
  FixedStyle rows[Layer::kRows];  // outlives the layer's references
  Layer layer;
  LayerNode* node = nullptr;
  base::Camera camera;
};

typedef std::vector<std::string> Calls;

TEST_F(LineRender, RowsAsTheDeviceSeesThem) {
  NodeStyle smooth = Lines(1), translucent = Lines(1), stippled = Lines(2), points = Lines(4), off = Lines(9);
  smooth.smooth = 1;
  translucent.foreground = 0x80ffffffu;
  stippled.stipple_factor = 1;
  points.rendering_mode = 1;
  off.rendering_mode = 0;
  struct Case {
    const char* what;
    std::vector<NodeStyle> rows;
    Calls calls;
  } cases[] = {
      {"a negative size scales the row drawn before it",
       {Lines(3), Lines(-2)},
       {"blend off", "line width 3", "lines 6", "blend off", "line width 6", "lines 6"}},
      {"a negative size first scales 1", {Lines(-2)}, {"blend off", "line width 2", "lines 6"}},
      {"a row that draws nothing leaves the running size", {Lines(3), off, Lines(-2)},
       {"blend off", "line width 3", "lines 6", "blend off", "line width 6", "lines 6"}},
      {"size 0 never reaches the rasterizer", {Lines(0)}, {"blend off", "lines 6"}},
      {"smooth and translucent rows blend", {smooth, translucent},
       {"blend on", "line width 1", "lines 6", "blend on", "line width 1", "lines 6"}},
      {"stippled: one strip per span", {stippled}, {"blend off", "line width 2", "strip 3@0", "strip 2@3"}},
      {"points", {points}, {"blend off", "point size 4", "points 5@0"}},
      {"no row draws", {off}, {}},
  };
  for (const Case& k : cases) EXPECT_EQ(Draw(k.rows), k.calls) << k.what;
}

// Nodes with no index pairs: one past 16-bit indices, and a dynamic
// layer's (split as points, they never get any).
TEST_F(LineRender, ANodeWithoutIndexPairsIsDrawnSpanBySpan) {
  node->m_line_indices.clear();
  node->m_unindexed = true;
  EXPECT_EQ(Draw({Lines(1)}), (Calls{"blend off", "line width 1", "strip 3@0", "strip 2@3"}));
  node->m_unindexed = false;
  layer.flags |= Layer::kDynamic;
  EXPECT_EQ(Draw({Lines(1)}), (Calls{"blend off", "line width 1", "strip 3@0", "strip 2@3"}));
}

// Each row draws through the pass matrix of its depth order times the
// tile's frame; a higher order is nearer in the depth test.
TEST_F(LineRender, DepthOrderPicksThePassMatrix) {
  camera.m_projection.identity();
  camera.m_projection(2, 2) = -1.0;
  camera.m_projection(2, 3) = -2.0;
  camera.m_projection(3, 2) = -1.0;
  camera.m_projection(3, 3) = 0.0;
  camera.m_view.identity();
  Draw({Lines(1, 3), Lines(1, 0)});
  ASSERT_EQ(gl.solid.transforms.size(), 2u);
  for (unsigned k = 0; k < 2; ++k) {
    const Matrix44<float> want(layer.pass_matrices[k == 0 ? 3 : 0] * tile->m_frame);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(gl.solid.transforms[k](r, c), want(r, c)) << k;
  }
  EXPECT_NE(layer.pass_matrices[3](2, 3), layer.pass_matrices[0](2, 3));
}

double Distance(const Vector3<double>& p, const Vector2<double>& lonlat) {
  const Vector3<double> q = polar_to_carthesian<double>()(lonlat.x, lonlat.y, 1.0);
  return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
}

// The node's vertices are placed on the finest relief handed to them: on
// the sphere without one, placed again for a deeper relief node, kept for
// one no deeper than the last (a parent's coarser relief, or none, must not
// undo a finer placement).
TEST_F(LineRender, VerticesTakeTheDeepestReliefGiven) {
  auto relief = [](unsigned level, double radius) {
    auto* e = new base::ENode();
    e->m_level = uint8_t(level);
    e->m_elevation.min = e->m_elevation.max = radius;  // no grid: the tile's top
    return std::unique_ptr<base::ENode>(e);
  };
  const auto level3 = relief(3, 1.001), level2 = relief(2, 1.005), level5 = relief(5, 1.002);
  struct Case {
    const char* what;
    const base::ENode* e;
    double radius;
  } cases[] = {
      {"no relief: the sphere", nullptr, 1.0},
      {"a relief node: its ground", level3.get(), 1.001},
      {"a shallower one keeps it", level2.get(), 1.001},
      {"one as deep keeps it", level3.get(), 1.001},
      {"a deeper one: placed again", level5.get(), 1.002},
      {"none keeps it", nullptr, 1.002},
  };
  for (const Case& k : cases) {
    node->prepare3d(k.e, false);
    ASSERT_EQ(node->m_vertices_3d.size(), 3 * node->m_vertices.size()) << k.what;
    for (size_t i = 0; i < node->m_vertices.size(); ++i) {
      const float* v = &node->m_vertices_3d[3 * i];
      const Vector4<double> p = tile->m_frame * Vector4<double>(v[0], v[1], v[2], 1.0);
      EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), k.radius, 1e-6) << k.what << ", vertex " << i;
      EXPECT_LT(Distance(Vector3<double>(p.x, p.y, p.z) / k.radius, node->m_vertices[i]), 1e-6) << k.what;
    }
  }
}

// One feature's meridian drawn as three spans that meet end to end: one
// run, simplified to a single segment from its first to its last vertex.
// Moved apart at one joint, the spans are separate runs. Labeling mode 1
// offers segments to the hinged labeler, mode 0 their midpoints to the
// point labeler, unforced and keyed by the layer's group.
TEST_F(LineRender, LabelsFromTheLongestSegmentsOfRunsOfOneLabel) {
  const Vector2<double> c = tile->m_region.Center();
  auto* feature = layer.AddFeature(QMID{{1}});
  LayerNode* labelled = new LayerNode(&layer, nullptr);
  std::vector<Vector2<double>> along;
  for (int i = 0; i < 7; ++i) along.push_back(Vector2<double>(c.x, c.y + 0.01 * i));
  // Spans 0-2, 2-4 and 4-6: the joints repeated.
  for (int s = 0; s < 3; ++s) {
    FeatureRef span{feature, uint32_t(labelled->m_vertices.size()), 0};
    for (int i = 2 * s; i <= 2 * s + 2; ++i) labelled->m_vertices.push_back(along[i]);
    span.end = uint32_t(labelled->m_vertices.size());
    feature->inc_ref();
    labelled->m_spans.push_back(span);
  }
  labelled->generate_indices();
  delete node;
  labelled->attach(tile);
  layer.root = node = labelled;
  tile->m_layer_level = 1;
  layer.group_id = 6;

  layertest::OfferRecorder offers;
  NodeStyle hinged = Lines(1);
  hinged.label_count = 4;
  hinged.labeling_mode = 1;
  rows[0].m_style = hinged;
  VectorLayer::RenderLineLayer(layer, camera, &offers, &offers);
  ASSERT_EQ(offers.segments.size(), 1u);
  EXPECT_LT(Distance(offers.segments[0].a, along[0]), 1e-6);
  EXPECT_LT(Distance(offers.segments[0].b, along[6]), 1e-6);
  EXPECT_EQ(offers.segments[0].feature, feature);
  EXPECT_TRUE(offers.points.empty());

  // A second pass offers again from the same candidates.
  NodeStyle at_midpoints = hinged;
  at_midpoints.labeling_mode = 0;
  rows[0].m_style = at_midpoints;
  VectorLayer::RenderLineLayer(layer, camera, &offers, &offers);
  ASSERT_EQ(offers.points.size(), 1u);
  EXPECT_LT(Distance(offers.points[0].label.position, along[3]), 1e-3);
  EXPECT_EQ(offers.points[0].label.key1, 6u);
  EXPECT_FALSE(offers.AnyForced());

  // Apart at the second joint: two runs, the longer first.
  LayerNode* apart = new LayerNode(&layer, nullptr);
  apart->m_vertices = labelled->m_vertices;
  apart->m_spans = labelled->m_spans;
  for (FeatureRef& span : apart->m_spans) span.feature->inc_ref();
  apart->m_vertices[6].x += 0.001;
  apart->generate_indices();
  delete node;
  apart->attach(tile);
  layer.root = node = apart;
  offers.segments.clear();
  rows[0].m_style = hinged;
  VectorLayer::RenderLineLayer(layer, camera, &offers, &offers);
  ASSERT_EQ(offers.segments.size(), 2u);
  EXPECT_LT(Distance(offers.segments[0].a, along[0]), 1e-6);
  EXPECT_LT(Distance(offers.segments[0].b, along[4]), 1e-6);
}

TEST_F(LineRender, DynamicPointLayersDrawTheirPointsAndOfferUnforcedLabelsKeyedPerNode) {
  auto* feature = layer.AddFeature(QMID{{2}});
  for (FeatureRef& span : node->m_spans) {
    span.feature = feature;
    feature->inc_ref();
  }
  NodeStyle dots = Lines(5);
  dots.rendering_mode = 1;
  dots.label_count = 1;  // the first span's vertices only
  rows[0].m_style = dots;
  layertest::OfferRecorder offers;

  log.clear();
  VectorLayer::RenderPointLayer(layer, camera, &offers);
  EXPECT_TRUE(log.empty()) << "a tiled layer draws no points";
  EXPECT_TRUE(offers.points.empty());

  layer.flags |= Layer::kDynamic;
  VectorLayer::RenderPointLayer(layer, camera, &offers);
  const std::vector<std::string> drawn(log.begin(), log.begin() + 3);
  EXPECT_EQ(drawn, (Calls{"blend off", "point size 5", "points 5@0"}));
  ASSERT_EQ(offers.points.size(), 3u);
  EXPECT_FALSE(offers.AnyForced());
  EXPECT_EQ(offers.points[1].label.key1, offers.points[0].label.key1 + 1);
  EXPECT_EQ(offers.points[2].label.key1, offers.points[0].label.key1 + 2);
  // Another node's keys differ from this one's.
  LayerNode other(&layer, nullptr);
  EXPECT_NE(other.m_serial, node->m_serial);
  EXPECT_GE(other.m_serial - node->m_serial, 1u << 16);
}

}  // namespace

namespace {

Vector3<double> Ground(double lon_deg, double lat_deg, double radius = 1.0) {
  const double k = 0.017453292519943295;
  return polar_to_carthesian<double>()(lon_deg * k, lat_deg * k, radius);
}

}  // namespace

// Seen from 4 earth radii over (0, 0): the horizon lies 75.5 degrees away.
// The shadow holds what lies behind the ball of the globe's body and no
// point that may show past the drawn limb.
TEST(HiddenSegments, TheBallHidesOnlyWhatLiesBehindItFromTheEye) {
  const VectorLayer::BallShadow shadow(Ground(0, 0, 4.0));
  struct Case {
    const char* what;
    Vector3<double> p;
    bool hidden;
  } cases[] = {
      {"under the eye", Ground(0, 0), false},
      {"on the visible side near the limb", Ground(70, 0), false},
      {"just past the horizon, still at the limb", Ground(77, 0), false},
      {"on a mountain past the horizon, at the limb", Ground(0, 80, 1.002), false},
      {"well past the horizon", Ground(90, 0), true},
      {"the far pole of the view", Ground(180, 0), true},
      {"behind the globe, 30 km up", Ground(150, 20, 1.005), true},
      {"high above the far side, beside the globe", Ground(180, 0, 3.0) + Vector3<double>(0, 2.0, 0), false},
      {"inside the ball", Vector3<double>(0, 0, 0), true},
  };
  for (const Case& k : cases) EXPECT_EQ(shadow.Hides(k.p), k.hidden) << k.what;
  for (const Vector3<double>& eye : {Vector3<double>(0.5, 0, 0), Vector3<double>(NAN, 0, 4)})
    EXPECT_FALSE(VectorLayer::BallShadow(eye).Hides(Ground(180, 0))) << "an eye inside the ball or unknown";
}

// A pair is left out only when both its ends are hidden; the pairs kept
// stay in their order.
TEST(HiddenSegments, APairIsLeftOutOnlyWithBothEndsHidden) {
  qm::vector<float> vertices;
  for (const Vector3<double>& p : {Ground(0, 0), Ground(60, 0), Ground(120, 0), Ground(180, 0), Ground(-120, 0)}) {
    vertices.push_back(float(p.x));
    vertices.push_back(float(p.y));
    vertices.push_back(float(p.z));
  }
  Matrix44<double> world;
  world.identity();
  const qm::vector<uint16_t> pairs = {0, 1, 1, 2, 2, 3, 3, 4, 4, 0};
  qm::vector<double> placed;
  VectorLayer::PlaceInWorld(vertices, world, placed);
  Vector3<double> centre;
  double radius = 0;
  VectorLayer::BoundVertices(vertices, world, centre, radius);
  qm::vector<uint16_t> shown;
  VectorLayer::KeepShownSegments(placed, centre, radius, pairs, VectorLayer::BallShadow(Ground(0, 0, 4.0)), shown);
  EXPECT_EQ(shown, (qm::vector<uint16_t>{0, 1, 1, 2, 4, 0}));
}

// A node the shadow covers wholly or not at all is settled without testing
// its vertices; the pairs kept are the ones the vertices' own tests keep,
// for nodes in front, past the horizon, across it and behind the globe.
TEST(HiddenSegments, ANodeSettledWholeKeepsWhatItsVerticesWould) {
  using VectorLayer::BallShadow;
  const BallShadow shadow(Ground(0, 0, 4.0));
  const struct {
    double lon;
    BallShadow::Cover cover;  // what the node's ball gets
  } cases[] = {{0, BallShadow::kNone},  {60, BallShadow::kNone}, {76, BallShadow::kSome},
               {79, BallShadow::kSome}, {95, BallShadow::kAll},  {180, BallShadow::kAll}};
  for (const auto& k : cases) {
    // A tile's worth of border: a zigzag over 2 degrees, on a low relief.
    qm::vector<float> vertices;
    for (int i = 0; i < 40; ++i) {
      const Vector3<double> p = Ground(k.lon - 1 + i * 0.05, (i % 2 ? 0.7 : -0.7), 1.0 + 0.001 * (i % 3));
      vertices.insert(vertices.end(), {float(p.x), float(p.y), float(p.z)});
    }
    Matrix44<double> world;
    world.identity();
    qm::vector<double> placed;
    VectorLayer::PlaceInWorld(vertices, world, placed);
    Vector3<double> centre;
    double radius = 0;
    VectorLayer::BoundVertices(vertices, world, centre, radius);
    EXPECT_EQ(shadow.Covers(centre, radius), k.cover) << "at longitude " << k.lon;
    qm::vector<uint16_t> pairs, expected;
    for (uint16_t i = 0; i + 1 < 40; ++i) pairs.insert(pairs.end(), {i, uint16_t(i + 1)});
    pairs.insert(pairs.end(), {0, 40});  // one end past the vertices: never hidden
    for (size_t p = 0; p < pairs.size(); p += 2) {
      auto hidden = [&](uint16_t i) { return i < 40 && shadow.Hides(&placed[3 * size_t(i)]); };
      if (!(hidden(pairs[p]) && hidden(pairs[p + 1]))) expected.insert(expected.end(), {pairs[p], pairs[p + 1]});
    }
    qm::vector<uint16_t> shown;
    VectorLayer::KeepShownSegments(placed, centre, radius, pairs, shadow, shown);
    EXPECT_EQ(shown, expected) << "at longitude " << k.lon;
  }
}

// On the line pass: a row with the depth test leaves out what the globe
// hides, drawing nothing when it hides all; a row without the depth test
// draws it all; the shown pairs follow the eye and the placed vertices.
TEST_F(LineRender, RowsWithTheDepthTestLeaveOutWhatTheGlobeHides) {
  NodeStyle tested = Lines(1);
  tested.depth_test = 1;
  const Vector2<double> c = tile->m_region.Center();
  const Vector3<double> over = polar_to_carthesian<double>()(c.x, c.y, 4.0);
  camera.m_position = Vector4<double>(-over.x, -over.y, -over.z, 1);  // over the antipode
  EXPECT_EQ(Draw({tested, Lines(1)}), (Calls{"blend off", "line width 1", "blend off", "line width 1", "lines 6"}));
  // The same eye, the vertices placed again on the far side: shown.
  for (Vector2<double>& v : node->m_vertices) v = Vector2<double>(v.x + M_PI, -v.y);
  node->m_vertices_3d.clear();
  EXPECT_EQ(Draw({tested}), (Calls{"blend off", "line width 1", "lines 6"}));
  camera.m_position = Vector4<double>(over.x, over.y, over.z, 1);
  EXPECT_EQ(Draw({tested}), (Calls{"blend off", "line width 1"}));
}

namespace {

using VectorLayer::kNoMerge;

// A projection of 53 degrees over 320 x 460, its centre moved as the
// camera's offsets move it.
Matrix44<double> PhoneProjection() {
  Matrix44<double> p;
  p.perspective_projection3(53 * M_PI / 180, 320.0 / 460.0, 0.1, -0.05, 0.01);
  return p;
}

Vector2<double> Pixel(const Matrix44<double>& projection, const Vector3<double>& p) {
  const Vector4<double> c = projection * Vector4<double>(p, 1.0);
  return Vector2<double>((c.x / c.w + 1) * 160, (c.y / c.w + 1) * 230);
}

qm::vector<float> Floats(const std::vector<Vector3<double>>& points) {
  qm::vector<float> out;
  for (const Vector3<double>& p : points) {
    out.push_back(float(p.x));
    out.push_back(float(p.y));
    out.push_back(float(p.z));
  }
  return out;
}

}  // namespace

// A step of length s at distance d from the eye moves its projection by at
// most PixelsPerUnitAtUnitDistance * s / d pixels anywhere in the view, and
// the corner farthest from the view's centre comes close to it (the bound
// is not loose enough to merge what shows).
TEST(ShortSegments, ThePixelScaleBoundsEveryStepInTheView) {
  const Matrix44<double> projection = PhoneProjection();
  const double bound = VectorLayer::PixelsPerUnitAtUnitDistance(projection, 320, 460);
  ASSERT_GT(bound, 0);
  const Matrix44<double> inverse = [&] {
    Matrix44<double> m;
    m.perspective_projection_inverse3(53 * M_PI / 180, 320.0 / 460.0, 0.1, -0.05, 0.01);
    return m;
  }();
  const Vector3<double> steps[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6, 0.8, 0}, {-0.6, 0.48, 0.64}};
  double closest = 0;
  for (double nx = -1; nx <= 1.0001; nx += 0.25)
    for (double ny = -1; ny <= 1.0001; ny += 0.25)
      for (double depth : {0.5, 3.0}) {
        // The eye-space point on that pixel's ray at the depth.
        const Vector4<double> ray = inverse * Vector4<double>(nx, ny, 0, 1);
        Vector3<double> p(ray.x / ray.w, ray.y / ray.w, ray.z / ray.w);
        p = p * (depth / -p.z);
        // Along the ray's radial direction on the screen too.
        const Vector3<double> radial = Vector3<double>(p.x, p.y, 0).length() > 0
                                           ? Vector3<double>(-p.z * p.x, -p.z * p.y, p.x * p.x + p.y * p.y).normalized()
                                           : Vector3<double>(1, 0, 0);
        for (Vector3<double> u : steps) {
          for (const Vector3<double>& w : {u.normalized(), radial}) {
            const double s = 1e-6 * depth;
            const double moved = (Pixel(projection, p + w * s) - Pixel(projection, p)).length();
            const double allowed = bound * s / p.length();
            EXPECT_LE(moved, allowed * (1 + 1e-6)) << nx << ", " << ny << " at " << depth;
            closest = std::max(closest, moved / allowed);
          }
        }
      }
  EXPECT_GT(closest, 0.9);
  EXPECT_EQ(VectorLayer::PixelsPerUnitAtUnitDistance(projection, 0, 460), 0);
  EXPECT_EQ(VectorLayer::PixelsPerUnitAtUnitDistance(Matrix44<double>(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                                                     320, 460),
            0);
}

// The step: the largest power of two within half a pixel at the sphere's
// nearest point; none for an eye inside or on it, or without a scale.
TEST(ShortSegments, TheStepKeepsHalfAPixelAtTheNearestPoint) {
  const Vector3<double> centre(1, 2, 3);
  struct Case {
    const char* what;
    Vector3<double> eye;
    double radius, pixels_per_unit;
    int step;
  } cases[] = {
      {"nearest 4 units at 1 pixel a unit: 2 units", Vector3<double>(1, 2, 8), 1, 1, 1},
      {"nearest 3 units: 1.5 units, rounded down", Vector3<double>(1, 2, 7), 1, 1, 0},
      {"600 pixels a unit from 2 units: 1/600", Vector3<double>(1, 5, 3), 1, 600, -10},
      {"an eye inside the sphere", Vector3<double>(1, 2, 3.5), 1, 600, kNoMerge},
      {"an eye on the sphere", Vector3<double>(1, 2, 4), 1, 600, kNoMerge},
      {"no scale", Vector3<double>(1, 2, 8), 1, 0, kNoMerge},
      {"an unknown eye", Vector3<double>(NAN, 2, 8), 1, 600, kNoMerge},
      {"an unknown radius", Vector3<double>(1, 2, 8), NAN, 600, kNoMerge},
  };
  for (const Case& k : cases)
    EXPECT_EQ(VectorLayer::MergeStep(k.eye, centre, k.radius, k.pixels_per_unit), k.step) << k.what;
}

// Runs of pairs simplified in the world, the node's frame applied (here a
// scale of 10): a wiggle of 0.05 local units (0.5 world) goes at a step of
// 1 world unit and stays at 0.25; a run's ends stay; pairs that do not
// follow one another, or that name a missing vertex, stay as they are.
TEST(ShortSegments, RunsAreSimplifiedInTheWorldAndKeepTheirEnds) {
  const qm::vector<float> vertices = Floats({{0, 0, 0},
                                             {1, 0.05, 0},
                                             {2, 0, 0},
                                             {3, -0.05, 0},
                                             {4, 0, 0},
                                             {4, 1, 0},  // a corner of 10 world units
                                             {5, 1, 0},
                                             {6, 1, 0}});
  Matrix44<double> frame;
  frame.identity();
  frame.scale(10.0);
  frame.set_col(3, Vector4<double>(100, 200, 300, 1));
  typedef qm::vector<uint16_t> Pairs;
  struct Case {
    const char* what;
    Pairs in;
    int step;
    Pairs out;
  } cases[] = {
      {"the wiggle goes, the corner stays", {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7}, 0, {0, 4, 4, 5, 5, 7}},
      {"its peaks stay at a quarter unit", {0, 1, 1, 2, 2, 3, 3, 4, 4, 5}, -2, {0, 1, 1, 3, 3, 4, 4, 5}},
      {"a big step leaves one segment a run", {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7}, 4, {0, 7}},
      {"two runs meet nowhere", {0, 1, 1, 2, 5, 6, 6, 7}, 0, {0, 2, 5, 7}},
      {"a run ends where the next pair starts elsewhere", {0, 1, 1, 2, 3, 4, 2, 3}, 0, {0, 2, 3, 4, 2, 3}},
      {"a missing vertex ends the run and stays", {0, 1, 1, 2, 2, 9, 9, 3, 3, 4}, 0, {0, 2, 2, 9, 9, 3, 3, 4}},
      {"a closed ring keeps a far vertex", {0, 2, 2, 4, 4, 7, 7, 0}, 2, {0, 4, 4, 7, 7, 0}},
      {"no merging: a copy", {0, 1, 1, 2, 2, 3}, kNoMerge, {0, 1, 1, 2, 2, 3}},
      {"nothing", {}, 0, {}},
  };
  for (const Case& k : cases) {
    Pairs out = {42};
    VectorLayer::MergeShortSegments(vertices, frame, k.in, k.step, out);
    EXPECT_EQ(out, k.out) << k.what;
  }
  Vector3<double> centre;
  double radius = 0;
  VectorLayer::BoundVertices(vertices, frame, centre, radius);
  EXPECT_LT((centre - Vector3<double>(130, 204.75, 300)).length(), 1e-5);
  EXPECT_NEAR(radius, std::hypot(30.0, 5.25), 1e-5);
}

namespace {

struct FixedViewport : IViewport {
  void SetWindow(const AABR<int>&) override {}
  void SetWindow(const AABB<double>&) override {}
  void SetClearColor(const Vector4<float>&) override {}
  void SetClearStencil(unsigned) override {}
  void SetClearDepth(float) override {}
  void Clear(bool, bool, bool) override {}
  AABR<int> GetWindowRect() const override { return AABR<int>(Vector2<int>(0, 0), Vector2<int>(320, 460)); }
  double GetAspectRatio() const override { return 320.0 / 460.0; }
  void ReadPixels(int, int, void*) override {}
  void ReadPixels(int, int, int, int, int, int, void*) override {}
};

}  // namespace

// On the line pass: a node's many short segments seen from far are drawn
// as few, with the globe's hiding on top for depth-tested rows; seen from
// near, or narrowed to a small field of view from the same eye, they are
// all drawn again; without a viewport nothing merges.
TEST_F(LineRender, SegmentsShorterThanTheViewShowsAreMerged) {
  FixedViewport viewport;
  gl.m_viewport = &viewport;
  const Vector2<double> c = tile->m_region.Center();
  node->release_contents();
  for (int i = 0; i <= 40; ++i)  // 41 vertices over 0.02 radians, wiggling 60 m
    node->m_vertices.push_back(Vector2<double>(c.x + 0.0005 * i, c.y + (i % 2 ? 1e-5 : 0)));
  node->m_spans.push_back(FeatureRef{nullptr, 0, 41});
  node->generate_indices();
  node->m_vertices_3d.clear();
  NodeStyle tested = Lines(1);
  tested.depth_test = 1;
  const double k = 180 / M_PI;
  auto look = [&](double distance, double fov) {
    camera.Setup((c.x + 0.01) * k, c.y * k, distance, 0, -90, 0, fov, 320.0 / 460.0, 0, 0, 0.001, INFINITY);
  };
  struct Case {
    const char* what;
    double distance, fov;
    Calls calls;
  } cases[] = {
      {"from 3 radii up: one segment", 4.0, 53, {"blend off", "line width 1", "lines 2", "blend off", "line width 1", "lines 2"}},
      {"the same eye through 0.01 degrees: all", 4.0, 0.01,
       {"blend off", "line width 1", "lines 80", "blend off", "line width 1", "lines 80"}},
      {"from 1 km up: all", 1.0002, 53, {"blend off", "line width 1", "lines 80", "blend off", "line width 1", "lines 80"}},
      {"from far again", 4.0, 53, {"blend off", "line width 1", "lines 2", "blend off", "line width 1", "lines 2"}},
  };
  for (const Case& w : cases) {
    look(w.distance, w.fov);
    EXPECT_EQ(Draw({tested, Lines(1)}), w.calls) << w.what;
  }
  gl.m_viewport = nullptr;
  EXPECT_EQ(Draw({tested}), (Calls{"blend off", "line width 1", "lines 80"})) << "no viewport";
}

// A segment whose two ends sit where an earlier one's sit, in either order
// and whatever the vertices' numbers, goes; one bit apart, or naming a
// missing vertex, it stays; the rest keep their order.
TEST(RepeatedSegments, ASegmentDrawnTwiceIsDrawnOnce) {
  const float nudged = std::nextafter(1.0f, 2.0f);
  qm::vector<float> vertices = Floats({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}});
  for (float f : {nudged, 1.0f, 0.0f}) vertices.push_back(f);  // vertex 6: vertex 2 one bit aside
  typedef qm::vector<uint16_t> Pairs;
  struct Case {
    const char* what;
    Pairs in, out;
  } cases[] = {
      {"the same pair twice", {0, 1, 1, 2, 0, 1}, {0, 1, 1, 2}},
      {"other vertices, the same places, reversed", {0, 1, 1, 2, 3, 4, 4, 5}, {0, 1, 1, 2}},
      {"the first kept, not the later", {3, 4, 0, 1, 1, 2}, {3, 4, 0, 1}},
      {"one bit aside stays", {1, 2, 4, 6}, {1, 2, 4, 6}},
      {"a missing vertex stays, twice", {0, 9, 0, 9, 0, 1}, {0, 9, 0, 9, 0, 1}},
      {"nothing", {}, {}},
  };
  for (const Case& k : cases) {
    Pairs pairs = k.in;
    VectorLayer::DropRepeatedSegments(vertices, pairs);
    EXPECT_EQ(pairs, k.out) << k.what;
  }
}

// On the line pass: a border two spans share is drawn once while every
// row drawing pairs is opaque in one colour (also with the depth test, and
// stippled rows drawing strips do not count); a blended row or one coloured
// per vertex draws both copies, at the same eye too.
TEST_F(LineRender, ASharedBorderIsDrawnOnceByOpaqueRows) {
  node->release_contents();
  const Vector2<double> c = tile->m_region.Center();
  for (int i = 0; i < 3; ++i) node->m_vertices.push_back(Vector2<double>(c.x + 0.01 * i, c.y));
  for (int i = 2; i >= 0; --i) node->m_vertices.push_back(Vector2<double>(c.x + 0.01 * i, c.y));
  node->m_spans.push_back(FeatureRef{nullptr, 0, 3});
  node->m_spans.push_back(FeatureRef{nullptr, 3, 6});
  node->generate_indices();
  node->m_vertices_3d.clear();
  NodeStyle tested = Lines(1), smooth = Lines(1), per_vertex = Lines(1), stippled = Lines(1);
  tested.depth_test = 1;
  smooth.smooth = 1;
  NodeStyle smooth_mode3 = smooth;  // any mode past points draws lines
  smooth_mode3.rendering_mode = 3;
  per_vertex.color_combiner = 1;
  stippled.stipple_factor = 1;
  stippled.smooth = 1;
  struct Case {
    const char* what;
    std::vector<NodeStyle> rows;
    Calls calls;
  } cases[] = {
      {"opaque, depth-tested", {tested, Lines(2)},
       {"blend off", "line width 1", "lines 4", "blend off", "line width 2", "lines 4"}},
      {"a blended row beside", {tested, smooth},
       {"blend off", "line width 1", "lines 8", "blend on", "line width 1", "lines 8"}},
      {"opaque again", {tested}, {"blend off", "line width 1", "lines 4"}},
      {"a blended row of mode 3", {tested, smooth_mode3},
       {"blend off", "line width 1", "lines 8", "blend on", "line width 1", "lines 8"}},
      {"coloured per vertex", {tested, per_vertex},
       {"blend off", "line width 1", "lines 8", "blend off", "line width 1", "lines 8"}},
      {"a smooth stippled row draws strips", {tested, stippled},
       {"blend off", "line width 1", "lines 4", "blend on", "line width 1", "strip 3@0", "strip 3@3"}},
  };
  for (const Case& k : cases) EXPECT_EQ(Draw(k.rows), k.calls) << k.what;
}
