/*
 * Sets up the device for drawing a textured cloud layer, through fixed-function state or one of
 * two shader programs. A pass runs PassBegin, then InstanceBegin for a node's vertices and frame,
 * then PassEnd. The begin overrides call their base first, so the shared state is in place before
 * they refine it; the fixed-function PassEnd undoes its own state before calling the base. The
 * device in global::gl must exist before Init or a pass.
 */
#include "quillmoor/client/planet/cloud.renderer.h"

#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/client/planet/atmo.h"

namespace {

constexpr IBlend::BlendingFactor kOne = 1, kOneMinusSrcColour = 3, kSrcAlpha = 6, kOneMinusSrcAlpha = 7;
constexpr IBlend::BlendingEquation kAdd = 0;
constexpr IFragmentTest::Condition kGreater = 4;
// Drops nearly transparent texels: an 8-bit alpha of 2 (about 0.008) fails the test, 3 (about
// 0.012) passes.
constexpr float kAlphaThreshold = 0.01f;

ITextureUnit* Unit0() { return global::gl->m_texture_mgr->GetTextureUnit(0); }

// A null frame yields the default-constructed matrix, so callers can multiply without a branch.
Matrix44<double> NodeFrame(const Matrix44<double>* frame) { return frame ? *frame : Matrix44<double>(); }

}  // namespace

// With no device the profile counts as 0 and the fixed-function renderer is made. A profile
// outside 0 to 3 gives null, which the caller has to handle.
IRendererCloud* IRendererCloud::Create() {
  switch (global::gl ? global::gl->m_profile : 0) {
    case 0:
    case 1:
      return new RendererCloudFixedFunction;
    case 2:
      return new RendererCloudShaderFast;
    case 3:
      return new RendererCloudShaderNice;
    default:
      return nullptr;
  }
}

void IRendererCloud::PassBegin() {
  global::gl->m_blend->SetEnabled(true);
  global::gl->m_blend->SetEquation(kAdd);
  global::gl->m_blend->SetFunction(kSrcAlpha, kOneMinusSrcAlpha);
  // The layer is blended, so it must not write depth, or it would hide what is drawn behind it
  // later in the frame.
  global::gl->m_rasterizer->SetDepthMask(false);
  global::gl->m_fragment_test->StencilTestDisable();
  global::gl->m_fragment_test->AlphaTestEnable();
  global::gl->m_fragment_test->AlphaTestPassOn(kGreater, kAlphaThreshold);
  global::gl->BindIndexArray(m_index_buffer);
  // PassEnd tests this flag again to choose what to restore, so m_flags must stay the same for the
  // whole pass.
  if (m_flags & kNoDepthTest) {
    global::gl->m_fragment_test->SetDepthTest(false);
  } else {
    global::gl->m_fragment_test->SetDepthTest(true);
    global::gl->m_rasterizer->SetFrontFace(false);  // seen from below: the inside faces
  }
}

void IRendererCloud::InstanceBegin() {
  ITextureUnit* unit = Unit0();
  unit->Bind(m_cloud_texture);
  if (m_cloud_texture) unit->Setup(1, 1, 0, 0, 1.0, Vector4<float>(0, 0, 0, 1));
}

void IRendererCloud::PassEnd() {
  if (m_flags & kNoDepthTest)
    global::gl->m_fragment_test->SetDepthTest(true);
  else
    global::gl->m_rasterizer->SetFrontFace(true);
  global::gl->m_fragment_test->AlphaTestDisable();
  global::gl->m_blend->SetEnabled(false);
  global::gl->m_rasterizer->SetDepthMask(true);
}

void RendererCloudFixedFunction::PassBegin() {
  IRendererCloud::PassBegin();
  ITextureUnit* unit = Unit0();
  unit->Enable2D();
  unit->SetCombineMode(2, 1);  // texture x vertex colour
  unit->SetCombineSource(2, 0, 1, 4);
  unit->SetCombineSource(2, 1, 0, 4);
  if (m_camera) global::gl->LoadMatrix(IOpenGL::kProjection, Matrix44<float>(m_camera->m_projection));
  // Replaces the alpha blend the base has just set, so it has to follow that call. Each channel
  // becomes src + dst * (1 - src): 0.5 over 0.4 gives 0.7.
  global::gl->m_blend->SetFunction(kOne, kOneMinusSrcColour);
  global::gl->BindTexCoord(0, m_texcoord_buffer, 2, IOpenGL::kFloat, 0, 0);
  // The cloud texture's rows run from the north: t is flipped.
  unit->LoadMatrix(Matrix44<float>(1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1));
  if ((m_flags & kFog) && m_fog_density > 0.0f && m_fog_start > 0.0f)
    ApplyLinearFog(true, m_fog_start, m_fog_range / m_fog_density, m_fog_color);
  // The blend above ignores source alpha, so the intensity is multiplied into the colour instead:
  // (1, 0.5, 0.25, 0.5) is bound as (0.5, 0.25, 0.125, 1).
  global::gl->BindVertexColor(Vector4<float>(m_color.x * m_color.w, m_color.y * m_color.w, m_color.z * m_color.w, 1));
}

void RendererCloudFixedFunction::InstanceBegin() {
  IRendererCloud::InstanceBegin();
  global::gl->BindVertexCoord(m_vertex_buffer, 4, IOpenGL::kFloat, 0, 0);
  if (m_camera)
    global::gl->LoadMatrix(IOpenGL::kModelView, Matrix44<float>(m_camera->m_view * NodeFrame(m_node_frame)));
}

void RendererCloudFixedFunction::PassEnd() {
  // The flipped texture matrix and the tinted vertex colour would otherwise carry over into later
  // fixed-function drawing.
  Unit0()->LoadIdentity();
  global::gl->BindTexCoord(0, static_cast<IBufferObject*>(nullptr), 0, IOpenGL::kFloat, 0, 0);
  global::gl->BindVertexColor(Vector4<float>(1, 1, 1, 1));
  ApplyLinearFog(false, 0, 0, m_fog_color);
  IRendererCloud::PassEnd();
}

void RendererCloudShaderFast::Init() { m_program = global::gl->CreateShader(m_name, ""); }

void RendererCloudShaderFast::PassBegin() {
  IRendererCloud::PassBegin();
  global::gl->BindShader(m_program);
  global::gl->BindAttribute(1, m_texcoord_buffer, 2, IOpenGL::kFloat, false, 0, 0);
  // m_program is null until Init has run, and the colour uniform is then skipped.
  if (m_program) m_program->SetFragmentUniform(0, m_color);
}

Matrix44<float> RendererCloudShaderFast::ModelViewProjection() const {
  if (!m_camera) return Matrix44<float>();
  // Multiplied in double and narrowed only at the end, so large offsets cancel before rounding. A
  // float just above 1 earth unit steps by 2^-23, about 0.76 m on the ground.
  return Matrix44<float>(m_camera->m_projection * m_camera->m_view * NodeFrame(m_node_frame));
}

void RendererCloudShaderFast::InstanceBegin() {
  IRendererCloud::InstanceBegin();
  global::gl->BindAttribute(0, m_vertex_buffer, 4, IOpenGL::kFloat, false, 0, 0);
  global::gl->BindAttribute(2, ModelViewProjection());
}

void RendererCloudShaderNice::PassBegin() {
  RendererCloudShaderFast::PassBegin();
  global::gl->BindAttribute(
      7, Vector4<float>(m_fog_start, m_fog_density / m_fog_range, m_horizon_start, m_fog_density / m_horizon_length));
}

void RendererCloudShaderNice::InstanceBegin() {
  RendererCloudShaderFast::InstanceBegin();
  Matrix44<double> to_node = NodeFrame(m_node_frame);
  // Inverts in place, turning node-to-world into world-to-node, so the eye ends up in the same
  // space as the vertices.
  to_node.inverse_general();
  const Vector4<double> eye = m_camera ? to_node * m_camera->m_position : Vector4<double>(0, 0, 0, 1);
  // Taken from the frame afresh because to_node now holds the inverse, where a scale of 2 would
  // read as 0.5.
  const Vector4<double> scale = NodeFrame(m_node_frame).get_scale();
  global::gl->BindAttribute(6, Vector4<float>(float(eye.x), float(eye.y), float(eye.z), 1.0f));
  global::gl->BindAttribute(8, Vector4<float>(float(scale.x), float(scale.y), float(scale.z), 1.0f));
  global::gl->BindAttribute(9, m_sky_color);
  global::gl->BindAttribute(10, m_fog_color);
  global::gl->BindAttribute(11, m_sun);
}
