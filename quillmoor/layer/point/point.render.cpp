/*
 * Draws a dynamic point layer over the tiles traversed this frame and passes its labels to the
 * labeler. The tree walk picks the nodes and the relief for each; per node, the style is settled
 * first, then the 3D vertices are prepared, labels are added and the points drawn. Labels and
 * points read the same prepared vertices, which are relative to the tile's frame.
 */
#include "quillmoor/layer/point/point.render.h"

#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/renderer.h"
#include "interfaces/labeler.h"
#include "interfaces/layer/feature.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/line/line.render.h"
#include "quillmoor/layer/line/row.plan.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/node/layer.node.walk.h"
#include "quillmoor/layer/vector.layer.h"

namespace VectorLayer {

namespace {

void RenderGeometry(Layer& layer, LayerNode* node, const base::ENode* e, IPointLabeler* labeler) {
  if (!node->m_owner || node->m_spans.empty() || node->m_vertices.empty()) return;
  const double mpp = double(float(node->m_owner->compute_projected_meters_per_pixel()));
  // A reference to the layer's one style, not a copy: what the filters write for this node stays
  // for the next unless it is written again.
  NodeStyle& s = layer.node_styles[0];
  for (INodeFilter* f : layer.node_filters[0]) f->GetStyle(mpp, &s);
  if (s.rendering_mode != 1 && s.label_count == 0) return;
  node->prepare3d(e, false);
  if (s.color_combiner != 0 && !layer.feature_filters.empty()) node->filter_color(layer.feature_filters[0]);
  const size_t vertices = node->m_vertices.size();
  // Three floats belong to each vertex; the label loop and the draw call below both index by the
  // 2D count and would read past the end of a shorter array.
  if (node->m_vertices_3d.size() < 3 * vertices) return;

  // label_count limits spans, not labels, as each vertex of a span gets one: a count of 2 over
  // spans of 3 and 1 vertices adds 4 labels. A span without a feature still uses up a place.
  for (size_t i = 0; labeler && i < node->m_spans.size() && i < s.label_count; ++i) {
    const FeatureRef& span = node->m_spans[i];
    if (!span.feature) continue;
    for (uint32_t v = span.first; v < span.end && v < vertices; ++v) {
      const float* p = &node->m_vertices_3d[3 * size_t(v)];
      const Vector4<double> w = node->m_owner->m_frame * Vector4<double>(p[0], p[1], p[2], 1.0);
      BasePointLabel label;
      label.key1 = node->m_serial + (v - span.first);
      label.key2 = span.feature->GetRank();
      label.feature = span.feature;
      label.position = Vector3<double>(w.x, w.y, w.z);
      labeler->AddLabel(label, false);
    }
  }

  // Tested after the labels are added, so a size of 0 gives labels without points.
  if (s.size == 0.0f) return;
  IOpenGL* gl = global::gl;
  IRendererSolid* solid = gl->m_renderer_solid;
  const RowPlan plan = PlanRow(s, 1.0f, true);
  solid->BindVertexPosition(node->m_vertices_3d.data(), 3, IOpenGL::kFloat, false, 0);
  gl->m_fragment_test->SetDepthTest(s.depth_test != 0);
  gl->m_rasterizer->SetDepthMask(s.depth_mask != 0);
  gl->m_rasterizer->SetPointSmoothing(s.smooth != 0);
  gl->m_blend->SetEnabled(plan.blend);
  if (s.color_combiner == 0)
    solid->BindVertexColor(ColourFloats(s.foreground));
  else if (s.color_combiner == 1)
    solid->BindVertexColor(node->m_vertex_colours.data(), 4, IOpenGL::kUnsignedByte, true, 0);
  // The frame is multiplied in before narrowing to float, so large offsets can cancel at the
  // higher precision.
  solid->SetTransform(Matrix44<float>(layer.pass_matrices[plan.pass] * node->m_owner->m_frame));
  if (plan.set_size) gl->m_rasterizer->SetPointSize(plan.size);
  gl->Render(IOpenGL::kPoints, unsigned(vertices), 0);
}

}  // namespace

void RenderPointLayer(Layer& layer, const base::Camera& camera, IPointLabeler* labeler) {
  if (!global::gl || !global::gl->m_renderer_solid) return;
  // Init must come before root is looked at. These exits all stand ahead of BeginLayerPass, which
  // keeps it paired with EndLayerPass.
  if (!(layer.flags & Layer::kDynamic) || !layer.Init() || !layer.root || layer.root->m_vertices.empty()) return;
  BeginLayerPass(layer, camera);
  WalkFrameTiles(layer, layer.root, nullptr,
                 [&](LayerNode* n, const base::ENode* e) { RenderGeometry(layer, n, e, labeler); });
  EndLayerPass();
}

}  // namespace VectorLayer
