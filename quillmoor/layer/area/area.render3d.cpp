/*
 * Fills polygons on the relief without triangulating them, by drawing the same fans twice: once to
 * flip a stencil bit, once to colour where it ended up set. RenderBegin comes first, since it sets
 * the GL state and stores the pass matrix that RenderGeometry3D multiplies by each tile's frame.
 * Render3D hands the nodes its walk reaches to RenderGeometry3D, and RenderEnd closes the pass.
 * The stencil bit has to be zero before each polygon.
 */
#include "quillmoor/layer/area/area.render3d.h"

#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/renderer.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/node/layer.node.walk.h"
#include "quillmoor/layer/vector.layer.h"

namespace VectorLayer {

namespace {

constexpr double kNearMultiplier = 1.1;
enum : unsigned { kEqual = 2, kAlways = 7 };           // conditions
enum : unsigned { kKeep = 1, kInvert = 7 };            // stencil operations
enum : unsigned { kAdd = 0 };                          // blend equation
enum : unsigned { kSrcAlpha = 6, kOneMinusSrcAlpha = 7 };  // blend factors
constexpr unsigned kAllStencilBits = 0xffu;

IRendererSolid* Solid() { return global::gl ? global::gl->m_renderer_solid : nullptr; }

// Red sits in the lowest byte: 0x80ff0000 gives (0, 0, 1, 0.502), a half-transparent blue.
Vector4<float> Floats(uint32_t c) {
  return Vector4<float>(float(c & 255u) / 255.0f, float((c >> 8) & 255u) / 255.0f, float((c >> 16) & 255u) / 255.0f,
                        float(c >> 24) / 255.0f);
}

// Every ring of the polygon as one triangle fan.
void RenderPolygon3D(const LayerNode& node, const PolygonX& polygon) {
  IRendererSolid* solid = Solid();
  for (uint32_t r = polygon.first; r < polygon.end && r < node.m_spans.size(); ++r) {
    const FeatureRef& ring = node.m_spans[r];
    // Three floats per vertex: a ring ending at vertex 10 needs 30 floats, or it is skipped.
    if (ring.end <= ring.first || 3 * size_t(ring.end) > node.m_vertices_3d.size()) continue;
    solid->BindVertexPosition(&node.m_vertices_3d[3 * size_t(ring.first)], 3, IOpenGL::kFloat, false, 0);
    // A concave ring's fan also covers pixels outside the ring, but an even number of times, so
    // the inversions cancel there.
    global::gl->Render(IOpenGL::kTriangleFan, ring.end - ring.first, 0);
  }
}

}  // namespace

void RenderBegin(Layer& layer, const base::Camera& camera) {
  IOpenGL* gl = global::gl;
  if (!gl || !Solid()) return;
  gl->BindIndexArray(nullptr);
  gl->m_fragment_test->StencilTestEnable();
  gl->m_rasterizer->SetStencilMask(1);
  gl->m_fragment_test->SetDepthTest(true);
  // Without depth writes both draws of a polygon meet the same depths, so the second can undo the
  // flips of the first.
  gl->m_rasterizer->SetDepthMask(false);
  gl->m_blend->SetEquation(kAdd);
  gl->m_blend->SetFunction(kSrcAlpha, kOneMinusSrcAlpha);
  gl->m_blend->SetEnabled(true);
  // Fan triangles of a concave ring wind both ways; culling some would upset the odd-even count.
  gl->m_rasterizer->DisableFaceCull();
  Solid()->PassBegin();
  base::Camera near_camera = camera;
  near_camera.ChangeNearMultiplier(kNearMultiplier);
  layer.pass_matrices[0] = near_camera.m_projection * near_camera.m_view;
}

void Render3D(Layer& layer, LayerNode* node, const base::ENode* elevation) {
  WalkFrameTiles(layer, node, elevation,
                 [&layer](LayerNode* n, const base::ENode* e) { RenderGeometry3D(layer, n, e); });
}

void RenderGeometry3D(Layer& layer, LayerNode* node, const base::ENode* e) {
  IOpenGL* gl = global::gl;
  IRendererSolid* solid = Solid();
  if (!gl || !solid || !node->m_owner || node->m_polygons.empty() || layer.feature_filters.empty()) return;
  // Has to precede RenderPolygon3D, which reads the 3D vertices.
  node->prepare3d(e, false);
  solid->SetTransform(Matrix44<float>(layer.pass_matrices[0] * node->m_owner->m_frame));
  node->filter_color(layer.feature_filters[0]);
  for (const PolygonX& p : node->m_polygons) {
    // The top byte is alpha, so anything up to 0x00ffffff is fully transparent.
    if (p.colour <= 0x00ffffffu) continue;
    // Count the rings over each pixel in stencil bit 0 without colour...
    gl->m_fragment_test->StencilTestOperation(kKeep, kKeep, kInvert);
    gl->m_fragment_test->StencilTestPassOn(kAlways, 0, 0);
    gl->m_rasterizer->SetColorMask(0, 0, 0, 0);
    solid->BindVertexColor(Floats(p.colour));
    RenderPolygon3D(*node, p);
    // ...then colour where the count is odd, inverting it back to zero.
    gl->m_rasterizer->SetColorMask(1, 1, 1, 1);
    gl->m_fragment_test->StencilTestPassOn(kEqual, 1, 1);
    // Under three triangles the bit is 1: the first colours the pixel and clears the bit, the
    // other two then fail the test, so a translucent colour is blended only once.
    RenderPolygon3D(*node, p);
  }
}

void RenderEnd() {
  IOpenGL* gl = global::gl;
  if (!gl || !Solid()) return;
  Solid()->PassEnd();
  gl->m_rasterizer->EnableFaceCull();
  gl->m_fragment_test->StencilTestDisable();
  gl->m_fragment_test->SetDepthTest(false);
  // The next frame's clear and the scene graph's stencil picking need every
  // stencil bit and depth writes back.
  gl->m_rasterizer->SetStencilMask(kAllStencilBits);
  gl->m_rasterizer->SetDepthMask(true);
  gl->m_blend->SetEnabled(false);
}

}  // namespace VectorLayer
