// The frame's passes: opaque instances front to back, translucent ones
// farthest first, screen-space ones by depth, the debug wireframe; and the
// matrices and GL state each instance is drawn with.
#include "framework/core/debug/platform.stubs.h"
#include "framework/core/global.h"
#include "framework/core/rendering/solid.renderer.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/opengl.objects.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/scenegraph/renderers/scene.renderers.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {
// The opaque, translucent and screen-space passes hand this same tracker to their CpuWatch.
const int kPassTracker = 6;
// A near plane moved out by 1% gives the same point a slightly smaller depth, so lines win over
// the faces they lie on. In a standard projection with near 1 and far 100, a point at distance 10
// goes from about 0.9091 to 0.9082.
const double kWireframeNear = 1.01;
// Fragment-test and blend enumerations (interfaces/framework/opengl.objects.h).
enum : unsigned { kLessOrEqual = 3, kGreater = 4, kAlways = 7 };
enum : unsigned { kSrcAlpha = 6, kOneMinusSrcAlpha = 7 };

// Null without a GL device or without this part of it, so each caller tests the result before use.
IFragmentTest* Tests() { return global::gl ? global::gl->m_fragment_test : nullptr; }
IRasterizer* Raster() { return global::gl ? global::gl->m_rasterizer : nullptr; }
IBlend* Blend() { return global::gl ? global::gl->m_blend : nullptr; }

// Products are formed in double and narrowed only at the end. Where the globe's radius is 1, a
// float just above 1 moves in steps of about 0.76 metres.
Matrix44<float> ToFloat(const Matrix44<double>& m) { return Matrix44<float>(m); }

void Blending(bool on) {
  IBlend* blend = Blend();
  if (!blend) return;
  if (on) {
    blend->SetEquation(0);
    // The usual mix: at alpha 0.25 the pixel becomes a quarter new colour and three quarters old.
    // It depends on draw order, which is why translucent instances come sorted.
    blend->SetFunction(kSrcAlpha, kOneMinusSrcAlpha);
  }
  blend->SetEnabled(on);
}

void AlphaTest(bool on) {
  IFragmentTest* tests = Tests();
  if (!tests) return;
  if (on) {
    // Fully transparent pixels are dropped before the stencil and depth steps, so the empty parts
    // of a texture neither answer a pick nor hide what lies behind them.
    tests->AlphaTestPassOn(kGreater, 0.0f);
    tests->AlphaTestEnable();
  } else {
    tests->AlphaTestDisable();
  }
}
}  // namespace

void SceneGraph::SetCullMode(CULL_MODE mode) {
  IRasterizer* r = Raster();
  if (!r) return;
  if (mode == kCullNone) {
    r->DisableFaceCull();
    return;
  }
  r->EnableFaceCull();
  // The culled side is not switched. Changing which winding counts as front makes the same culling
  // drop the other faces.
  r->SetFrontFace(mode == kCullBack);
}

// Must run right before the instance is drawn, since the stencil reference set here applies to
// whatever is drawn next. Outside an armed frame it does nothing.
void SceneGraph::DoSelection(uint32_t node) {
  if (!(m_flags & kPickArmed)) return;
  IFragmentTest* tests = Tests();
  // 255 means no node: later instances write it and name nothing, so a
  // pick never answers with another node.
  unsigned value = 255;
  if (m_selection_counter < 255) {
    // The last value that names a node is 254: it is handed out as the counter moves to 255, and
    // from then on this branch is closed.
    value = m_selection_counter++;
    m_selection[static_cast<uint8_t>(value)] = node;
  }
  if (tests) tests->StencilTestPassOn(kAlways, value, 0xFFFFFFFFu);
}

// The view result already holds the node's world matrix and the model result only the mesh's own
// local one, so callers must not apply the world matrix again. The depth range set here stays in
// force for the draw that follows.
void SceneGraph::GetModelViewProj(InstanceNode* n, Matrix44<double>& model, Matrix44<double>& view,
                                  Matrix44<double>& projection, bool near) {
  m_view_camera.ChangeNearMultiplier(n->m_near_scale * m_near_multiplier);
  m_near_view_camera.ChangeNearMultiplier(n->m_near_scale * m_near_multiplier);
  const base::Camera& camera = near ? m_near_view_camera : m_view_camera;
  // Near instances get the front fifth of the depth buffer and the rest the remainder. The
  // farthest near point lands on 0.2, where the others begin, so near ones stay in front whatever
  // their distance.
  if (IRasterizer* r = Raster()) r->SetDepthRange(near ? 0.0 : 0.2, near ? 0.2 : 1.0);
  view = camera.m_view * n->World();
  projection = camera.m_projection;
  model = n->m_object_kind == ISceneObject::kTriangleMesh ? m_triangle_meshes[n->m_index].m_local : Matrix44<double>();
  // Both cameras go back to the graph-wide multiplier, or the next user would inherit this
  // instance's near scale. The matrices have to be read out before this.
  m_view_camera.ChangeNearMultiplier(m_near_multiplier);
  m_near_view_camera.ChangeNearMultiplier(m_near_multiplier);
}

void SceneGraph::GetModelViewProj(InstanceNode* n, Matrix44<double>& mvp, bool near) {
  Matrix44<double> model, view, projection;
  GetModelViewProj(n, model, view, projection, near);
  mvp = projection * view * model;
}

void SceneGraph::GetModelViewProjOrtho(InstanceNode* n, Matrix44<double>& mvp) {
  mvp = m_ortho_projection * n->World();
  if (n->m_object_kind == ISceneObject::kTriangleMesh) mvp = mvp * m_triangle_meshes[n->m_index].m_local;
}

void SceneGraph::DrawInstance(const tInstanceInfo& e, bool translucent) {
  IRendererObject3D* R = m_renderer_object;
  if (!R) return;  // no renderer for this device: such instances are not drawn
  InstanceNode* n = e.node;
  TriangleMesh& m = m_triangle_meshes[n->m_index];
  SetCullMode(n->m_cull_mode);
  DoSelection(m.m_node);
  R->m_mesh = &m;
  // All renderer inputs and the GL state are set before PassBegin and InstanceBegin, and the draw
  // itself sits between InstanceBegin and InstanceEnd.
  GetModelViewProj(n, R->m_model, R->m_view, R->m_projection, n->DepthClass() != 1);
  R->m_texcoord_matrix = ToFloat(n->m_texcoord_matrix);
  R->m_lighting_frame = ToFloat(n->m_lighting_frame);
  R->m_second_texture = m_second_texture;
  R->m_light_vector = Vector4<float>(e.light[0], e.light[1], e.light[2], e.light[3]);
  R->m_light_factor = e.light_factor;
  R->m_light = m_light;
  R->PassBegin();
  R->InstanceBegin();
  if (translucent)
    m.RenderTranslucent(n->m_cull_mode);
  else
    m.Render();
  R->InstanceEnd();
  R->PassEnd();
  // Remembered for RenderWireframe, which draws the same instances again. Dynamic meshes are not
  // added, so they get no wireframe.
  m_drawn.push_back(e);
}

void SceneGraph::DrawDynamic(const tInstanceInfo& e, bool translucent, bool ortho) {
  IRendererMesh* M = m_renderer_mesh;
  if (!M) return;
  InstanceNode* n = e.node;
  DynamicMesh& m = m_dynamic_meshes[n->m_index];
  SetCullMode(n->m_cull_mode);
  DoSelection(m.m_node);
  if (ortho)
    GetModelViewProjOrtho(n, M->m_mvp);
  else
    GetModelViewProj(n, M->m_mvp, n->DepthClass() != 1);
  M->m_mesh = &m;
  M->PassBegin();
  M->InstanceBegin();
  if (ortho)
    m.RenderTranslucent(n->m_cull_mode);
  else if (translucent)
    m.RenderTranslucent(kCullNone);
  else
    m.Render();
  M->InstanceEnd();
  M->PassEnd();
}

void SceneGraph::RenderOpaque() {
  perf::CpuWatch watch(kPassTracker, true);
  IFragmentTest* tests = Tests();
  if (tests && (m_flags & kPickArmed)) tests->StencilTestEnable();
  if (tests) tests->SetDepthTest(true);
  for (const tInstanceInfo& e : m_opaque) {
    if (e.node->m_object_kind == ISceneObject::kTriangleMesh)
      DrawInstance(e, false);
    else
      DrawDynamic(e, false, false);
  }
  if (tests) tests->StencilTestDisable();
}

void SceneGraph::RenderTranslucent() {
  perf::CpuWatch watch(kPassTracker, true);
  IFragmentTest* tests = Tests();
  if (tests && (m_flags & kPickArmed)) tests->StencilTestEnable();
  if (tests) tests->DepthTestPassOn(kLessOrEqual);
  Blending(true);
  // With depth writes off, a translucent surface is still hidden by opaque ones but does not hide
  // another translucent one. The mask must come back on afterwards, because glClear obeys it too
  // and would leave the old depths standing.
  if (IRasterizer* r = Raster()) r->SetDepthMask(false);
  AlphaTest(true);
  while (!m_translucent.empty()) {
    // Copied before pop, which destroys the element that top refers to. The pass empties its queue
    // as it draws.
    const tInstanceInfo e = m_translucent.top();
    m_translucent.pop();
    if (e.node->m_object_kind == ISceneObject::kTriangleMesh)
      DrawInstance(e, true);
    else
      DrawDynamic(e, true, false);
  }
  Blending(false);
  if (IRasterizer* r = Raster()) r->SetDepthMask(true);
  AlphaTest(false);
  if (tests) tests->StencilTestDisable();
}

void SceneGraph::RenderOrthographic() {
  perf::CpuWatch watch(kPassTracker, true);
  // One unit is one pixel, so node positions in screen space are given in pixels.
  m_ortho_projection.orthogonal_projection(0, m_screen_width, 0, m_screen_height, -m_ortho_half_depth,
                                           m_ortho_half_depth);
  Blending(true);
  AlphaTest(true);
  // Screen-space instances share the front depth slice with near ones, ahead of the main scene's
  // 0.2 to 1.
  if (IRasterizer* r = Raster()) r->SetDepthRange(0.0, 0.2);
  IFragmentTest* tests = Tests();
  if (tests && (m_flags & kPickArmed)) tests->StencilTestEnable();
  while (!m_ortho.empty()) {
    const tInstanceInfo e = m_ortho.top();
    m_ortho.pop();
    InstanceNode* n = e.node;
    if (n->m_object_kind != ISceneObject::kTriangleMesh) {
      DrawDynamic(e, true, true);
      continue;
    }
    IRendererObject3DOrtho* O = m_renderer_ortho;
    // The entry has already been popped, so skipping it cannot stall the loop.
    if (!O) continue;
    TriangleMesh& m = m_triangle_meshes[n->m_index];
    SetCullMode(n->m_cull_mode);
    DoSelection(m.m_node);
    O->m_mesh = &m;
    GetModelViewProjOrtho(n, O->m_mvp);
    O->m_texcoord_matrix = ToFloat(n->m_texcoord_matrix);
    O->PassBegin();
    O->InstanceBegin();
    m.RenderTranslucent(n->m_cull_mode);
    O->InstanceEnd();
    O->PassEnd();
  }
  if (IRasterizer* r = Raster()) {
    // Dynamic meshes carry point sizes and line widths of their own, so both return to 1 for later
    // drawing.
    r->SetPointSize(1.0f);
    r->SetLineWidth(1.0f);
  }
  Blending(false);
  AlphaTest(false);
  if (tests) tests->StencilTestDisable();
}

// Needs the list that DrawInstance fills, so it belongs after the opaque and translucent passes
// and before PostRender, which clears it.
void SceneGraph::RenderWireframe() {
  core::SolidRenderer::vColor = Vector4<float>(1, 1, 1, 1);
  SetCullMode(kCullBack);
  m_near_multiplier = kWireframeNear;
  if (IRasterizer* r = Raster()) r->SetFrontFill(false);
  for (const tInstanceInfo& e : m_drawn) {
    Matrix44<double> mvp;
    GetModelViewProj(e.node, mvp, e.node->DepthClass() != 1);
    core::SolidRenderer::mViewProj = ToFloat(mvp);
    m_triangle_meshes[e.node->m_index].RenderWireFrame();
  }
  // GetModelViewProj puts the cameras back to the graph-wide multiplier, which is still 1.01 at
  // this point, so the member and both cameras are reset to 1 here.
  m_near_multiplier = 1.0;
  m_view_camera.ChangeNearMultiplier(1.0);
  m_near_view_camera.ChangeNearMultiplier(1.0);
  if (IRasterizer* r = Raster()) r->SetFrontFill(true);
}

void SceneGraph::PostRender() {
  IOpenGL* gl = global::gl;
  if (gl && gl->m_texture_mgr)
    if (ITextureUnit* unit1 = gl->m_texture_mgr->GetTextureUnit(1)) unit1->Bind(nullptr);
  if (IRasterizer* r = Raster()) r->SetDepthRange(0.0, 1.0);
  m_drawn.clear();
  m_opaque.clear();
  while (!m_ortho.empty()) m_ortho.pop();
  while (!m_translucent.empty()) m_translucent.pop();
  // Comes last because pick callbacks may change the scene: the queues hold plain node pointers,
  // which must be gone before a node can be removed.
  ReadPicks();
}
