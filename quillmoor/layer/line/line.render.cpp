#include "quillmoor/layer/line/line.render.h"

#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/renderer.h"
#include "interfaces/labeler.h"
#include "interfaces/layer/feature.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/layer/line/hidden.segments.h"
#include "quillmoor/layer/line/repeated.segments.h"
#include "quillmoor/layer/line/row.plan.h"
#include "quillmoor/layer/line/short.segments.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/node/layer.node.walk.h"
#include "quillmoor/layer/vector.layer.h"

namespace VectorLayer {

namespace {

enum : unsigned { kAdd = 0 };                              // blend equation
enum : unsigned { kSrcAlpha = 6, kOneMinusSrcAlpha = 7 };  // blend factors
constexpr double kPassNear[Layer::kRows] = {1.009, 1.010, 1.011, 1.012};

IRendererSolid* Solid() { return global::gl ? global::gl->m_renderer_solid : nullptr; }

// The line pass's pixels per world unit at unit distance (0 without a
// viewport: nothing merges).
double PixelsPerUnit(const base::Camera& camera) {
  if (!global::gl || !global::gl->m_viewport) return 0;
  const AABR<int> r = global::gl->m_viewport->GetWindowRect();
  return PixelsPerUnitAtUnitDistance(camera.m_projection, r.max.x - r.min.x, r.max.y - r.min.y);
}


}  // namespace

Vector4<float> ColourFloats(uint32_t c) {
  return Vector4<float>(float(c & 255u) / 255.0f, float((c >> 8) & 255u) / 255.0f, float((c >> 16) & 255u) / 255.0f,
                        float(c >> 24) / 255.0f);
}

void BeginLayerPass(Layer& layer, const base::Camera& camera) {
  IOpenGL* gl = global::gl;
  gl->BindIndexArray(nullptr);
  gl->m_fragment_test->StencilTestDisable();
  gl->m_blend->SetEquation(kAdd);
  gl->m_blend->SetFunction(kSrcAlpha, kOneMinusSrcAlpha);
  Solid()->PassBegin();
  BuildPassMatrices(layer, camera);
}

void EndLayerPass() {
  IOpenGL* gl = global::gl;
  Solid()->PassEnd();
  gl->m_fragment_test->SetDepthTest(false);
  gl->m_rasterizer->SetDepthMask(true);
  gl->m_rasterizer->SetPointSmoothing(false);
  gl->m_rasterizer->SetLineSmoothing(false);
  gl->m_rasterizer->SetLineWidth(1.0f);
  gl->m_rasterizer->SetPointSize(1.0f);
  gl->m_blend->SetEnabled(false);
}

namespace {

// Every row's style brought up to date for the tile's scale; whether any
// row draws.
bool UpdateStyles(Layer& layer, const LayerNode& node) {
  const double mpp = double(float(node.m_owner->compute_projected_meters_per_pixel()));
  bool draws = false;
  for (unsigned row = 0; row < Layer::kRows; ++row) {
    for (INodeFilter* f : layer.node_filters[row]) f->GetStyle(mpp, &layer.node_styles[row]);
    draws = draws || layer.node_styles[row].rendering_mode != 0;
  }
  return draws;
}

// Index pairs, or strips span by span: a dynamic layer's nodes (no index
// pairs are made for them) and a node past 16-bit indices.
bool HasLines(const Layer& layer, const LayerNode& node) {
  if (node.m_spans.empty()) return false;
  return !node.m_line_indices.empty() || node.m_unindexed || (layer.flags & Layer::kDynamic) != 0;
}

Vector3<double> ToGlobe(const base::Node& tile, const float* v) {
  const Vector4<double> p = tile.m_frame * Vector4<double>(v[0], v[1], v[2], 1.0);
  return Vector3<double>(p.x, p.y, p.z);
}

// The longest segments of the node's lines offered to the labelers, as
// many per row as its label count: at their midpoints to the point labeler
// (labeling mode 0, not forced), else along them to the hinged labeler.
void RenderLabels(Layer& layer, LayerNode* node, const base::ENode* e, IPointLabeler* points,
                  IHingedLabeler* lines) {
  if (!node->m_owner || !HasLines(layer, *node)) return;
  UpdateStyles(layer, *node);
  bool wanted = false;
  for (const NodeStyle& s : layer.node_styles) wanted = wanted || s.label_count != 0;
  if (!wanted) return;
  node->prepare3d(e, false);
  node->prepare_cache();
  const LineLabelHeap& candidates = node->m_line_labels;
  for (const NodeStyle& s : layer.node_styles) {
    for (uint32_t i = 0; i < s.label_count && i < candidates.count(); ++i) {
      const LineLabel& c = candidates[i];
      const Vector3<double> a = ToGlobe(*node->m_owner, c.first);
      const Vector3<double> b = ToGlobe(*node->m_owner, c.second);
      if (s.labeling_mode != 0) {
        if (lines) lines->AddLabel(a, b, c.feature);
        continue;
      }
      if (!points) continue;
      BasePointLabel label;
      label.key1 = layer.group_id;
      label.key2 = c.feature->GetRank();
      label.feature = c.feature;
      label.position = Vector3<double>((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
      points->AddLabel(label, false);
    }
  }
}

// The node's index pairs with runs too short for the view merged, and
// with segments repeated left out when `drop_repeats`, kept from frame to
// frame while the geometry stays and the tolerance the eye allows keeps
// its power of two. The tolerance is chosen per frame, not per level: a
// tile drawn nearer than its level is meant for (the node budget spent, or
// a child drawn as it stands while its tile loads) keeps its detail.
void UpdateBound(LayerNode& node) {
  if (node.m_bound_stamp == node.m_geometry_stamp) return;
  BoundVertices(node.m_vertices_3d, node.m_owner->m_frame, node.m_bound_centre, node.m_bound_radius);
  node.m_bound_stamp = node.m_geometry_stamp;
}

const qm::vector<uint16_t>& DrawnIndices(LayerNode& node, const Vector3<double>& eye, double pixels_per_unit,
                                         bool drop_repeats) {
  UpdateBound(node);
  const int step = MergeStep(eye, node.m_bound_centre, node.m_bound_radius, pixels_per_unit);
  if (step == kNoMerge && !drop_repeats) return node.m_line_indices;
  if (node.m_merged_stamp != node.m_geometry_stamp || node.m_merged_step != step ||
      node.m_merged_unique != drop_repeats) {
    MergeShortSegments(node.m_vertices_3d, node.m_owner->m_frame, node.m_line_indices, step,
                       node.m_merged_indices);
    if (drop_repeats) DropRepeatedSegments(node.m_vertices_3d, node.m_merged_indices);
    node.m_merged_stamp = node.m_geometry_stamp;
    node.m_merged_step = step;
    node.m_merged_unique = drop_repeats;
  }
  return node.m_merged_indices;
}

// Those pairs less the ones the globe hides from the eye, kept from frame
// to frame while the eye, the geometry and the pairs' making stay.
const qm::vector<uint16_t>& ShownIndices(LayerNode& node, const Vector3<double>& eye,
                                         const qm::vector<uint16_t>& pairs) {
  const bool raw = &pairs == &node.m_line_indices;
  const int step = raw ? kNoMerge : node.m_merged_step;
  const bool unique = !raw && node.m_merged_unique;
  if (node.m_shown_stamp != node.m_geometry_stamp || node.m_shown_step != step || node.m_shown_unique != unique ||
      !(node.m_shown_eye == eye)) {
    if (node.m_world_stamp != node.m_geometry_stamp) {
      PlaceInWorld(node.m_vertices_3d, node.m_owner->m_frame, node.m_world_vertices);
      node.m_world_stamp = node.m_geometry_stamp;
    }
    UpdateBound(node);
    KeepShownSegments(node.m_world_vertices, node.m_bound_centre, node.m_bound_radius, pairs, BallShadow(eye),
                      node.m_shown_indices);
    node.m_shown_stamp = node.m_geometry_stamp;
    node.m_shown_step = step;
    node.m_shown_unique = unique;
    node.m_shown_eye = eye;
  }
  return node.m_shown_indices;
}

// Whether a segment drawn twice may be drawn once: every row drawing the
// node's index pairs is opaque in one colour (a blended row would darken
// a repeat; per-vertex colours differ between the countries sharing it).
bool RepeatsMayGo(const Layer& layer, bool dynamic) {
  for (const NodeStyle& s : layer.node_styles) {
    if (s.rendering_mode == 0 || s.rendering_mode == 1) continue;  // nothing, or points
    const RowPlan plan = PlanRow(s, 1.0f, dynamic);
    if (!plan.strip_per_span && (plan.blend || s.color_combiner == 1)) return false;
  }
  return true;
}

void RenderGeometry(Layer& layer, LayerNode* node, const base::ENode* e, const base::Camera& camera,
                    double pixels_per_unit) {
  if (!node->m_owner || !HasLines(layer, *node)) return;
  if (!UpdateStyles(layer, *node)) return;
  node->prepare3d(e, false);
  bool combines = false;
  for (const NodeStyle& s : layer.node_styles) combines = combines || (s.rendering_mode != 0 && s.color_combiner != 0);
  if (combines && !layer.feature_filters.empty()) node->filter_color(layer.feature_filters[0]);

  IOpenGL* gl = global::gl;
  IRendererSolid* solid = Solid();
  solid->BindVertexPosition(node->m_vertices_3d.data(), 3, IOpenGL::kFloat, false, 0);
  const bool dynamic = (layer.flags & Layer::kDynamic) != 0;
  const bool drop_repeats = RepeatsMayGo(layer, dynamic);
  float size = 1.0f;
  for (unsigned row = 0; row < Layer::kRows; ++row) {
    const NodeStyle& s = layer.node_styles[row];
    if (s.rendering_mode == 0) continue;
    const RowPlan plan = PlanRow(s, size, dynamic);
    size = plan.size;
    gl->m_fragment_test->SetDepthTest(s.depth_test != 0);
    gl->m_rasterizer->SetDepthMask(s.depth_mask != 0);
    gl->m_rasterizer->SetLineSmoothing(s.smooth != 0);
    gl->m_rasterizer->SetPointSmoothing(s.smooth != 0);
    gl->m_blend->SetEnabled(plan.blend);
    gl->m_rasterizer->SetLineStipple(s.stipple_factor, s.stipple_pattern);
    if (s.color_combiner == 0)
      solid->BindVertexColor(ColourFloats(s.foreground));
    else if (s.color_combiner == 1)
      solid->BindVertexColor(node->m_vertex_colours.data(), 4, IOpenGL::kUnsignedByte, true, 0);
    solid->SetTransform(Matrix44<float>(layer.pass_matrices[plan.pass] * node->m_owner->m_frame));
    const unsigned vertices = unsigned(node->m_vertices.size());
    if (s.rendering_mode == 1) {
      if (plan.set_size) gl->m_rasterizer->SetPointSize(size);
      gl->Render(IOpenGL::kPoints, vertices, 0);
      continue;
    }
    if (plan.set_size) gl->m_rasterizer->SetLineWidth(size);
    // A node past 16-bit indices has no index pairs: it goes span by span.
    if (plan.strip_per_span || node->m_unindexed) {
      for (const FeatureRef& span : node->m_spans)
        if (span.end > span.first + 1 && span.end <= vertices)
          gl->Render(IOpenGL::kLineStrip, span.end - span.first, span.first);
    } else {
      const Vector3<double> eye(camera.m_position.x, camera.m_position.y, camera.m_position.z);
      const qm::vector<uint16_t>& merged = DrawnIndices(*node, eye, pixels_per_unit, drop_repeats);
      // Behind the globe only where the depth test would hide it.
      const qm::vector<uint16_t>& pairs = s.depth_test != 0 ? ShownIndices(*node, eye, merged) : merged;
      if (!pairs.empty()) gl->RenderIndexed(IOpenGL::kLines, pairs.data(), unsigned(pairs.size()));
    }
  }
}

}  // namespace

void BuildPassMatrices(Layer& layer, const base::Camera& camera) {
  base::Camera pass = camera;
  for (unsigned i = 0; i < Layer::kRows; ++i) {
    pass.ChangeNearMultiplier(kPassNear[i]);
    layer.pass_matrices[i] = pass.m_projection * pass.m_view;
  }
}

void RenderLineLayer(Layer& layer, const base::Camera& camera, IPointLabeler* points, IHingedLabeler* lines) {
  if (!global::gl || !Solid()) return;
  if (!layer.Init() || !layer.root || layer.root->m_vertices.empty()) return;
  BeginLayerPass(layer, camera);
  const double pixels_per_unit = PixelsPerUnit(camera);
  WalkFrameTiles(
      layer, layer.root, nullptr,
      [&](LayerNode* n, const base::ENode* e) { RenderGeometry(layer, n, e, camera, pixels_per_unit); },
      [&](LayerNode* n, const base::ENode* e) {
        // Labels once per tile, at the level the layer's data were made for.
        if (n->m_owner->m_layer_level) RenderLabels(layer, n, e, points, lines);
      });
  EndLayerPass();
}

}  // namespace VectorLayer
