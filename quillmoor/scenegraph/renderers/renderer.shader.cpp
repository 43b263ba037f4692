// The shader renderers: programs "mesh", "object3d" and "object3d-ortho"
// fed with the same inputs as the fixed-function path, as vertex
// attributes and uniforms. Without a program they draw nothing.
//
// Not made by the program on this platform: the device binds OpenGL ES 1.1
// and caps its profile at 1 (OpenGL::Bind), so the Create functions
// (renderer.create.cpp) hand out the fixed-function renderers, and
// OpenGL::CreateShader answers null at profiles up to 1 anyway. They are
// kept for a device with shaders.
#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/opengl.objects.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/scenegraph/renderers/scene.renderers.h"

namespace {

Matrix44<float> ToFloat(const Matrix44<double>& m) { return Matrix44<float>(m); }

// The part of a padded texture its image fills, for devices that pad.
Vector4<float> TexcoordScale(const TriangleMesh* mesh) {
  if (!mesh || !mesh->m_texture) return Vector4<float>(1, 1, 0, 0);
  const Vector2<double> part = mesh->m_texture->GetInternalTexcoord();
  return Vector4<float>(static_cast<float>(part.x), static_cast<float>(part.y), 0, 1);
}

bool Pads() { return global::gl->m_texture_mgr && !global::gl->m_texture_mgr->SupportsNPOT(); }
}  // namespace

void RendererMeshShaderNice::Init() { m_program = global::gl ? global::gl->CreateShader("mesh", "") : nullptr; }

void RendererMeshShaderNice::PassBegin() {
  if (m_program) global::gl->BindShader(m_program);
}

void RendererMeshShaderNice::InstanceBegin() {
  IRendererMesh::InstanceBegin();
  if (!m_program || !m_mesh) return;
  global::gl->BindAttribute(0, m_transformed.data(), 4, IOpenGL::kFloat, false, 0, 0);
  global::gl->BindAttribute(1, m_mesh->m_color);
}

void RendererObject3DShaderNice::Init() {
  m_program = global::gl ? global::gl->CreateShader("object3d", "") : nullptr;
}

void RendererObject3DShaderNice::PassBegin() {
  if (m_program) global::gl->BindShader(m_program);
}

void RendererObject3DShaderNice::InstanceBegin() {
  IRendererObject3D::InstanceBegin();
  if (!m_program || !m_mesh || !m_mesh->m_buffers) return;
  IOpenGL* gl = global::gl;
  Matrix44<double> inverse = m_view * m_model;
  inverse.inverse_orthogonal();
  const Vector4<double> eye = inverse * Vector4<double>(0, 0, 0, 1);
  gl->BindAttribute(0, m_mesh->m_buffers->positions, 3, IOpenGL::kFloat, false, 0, 0);
  gl->BindAttribute(1, m_mesh->m_buffers->normals, 3, IOpenGL::kFloat, false, 0, 0);
  gl->BindAttribute(2, m_mesh->m_buffers->texcoords, 2, IOpenGL::kFloat, false, 0, 0);
  gl->BindAttribute(7, m_lighting_frame);
  gl->BindAttribute(11, m_mesh->m_emission);
  gl->BindAttribute(12, m_mesh->m_ambient);
  gl->BindAttribute(13, m_mesh->m_diffuse);
  gl->BindAttribute(14, m_mesh->m_specular);
  const float shininess = m_mesh->m_shininess == 0.0f ? 1.0f : m_mesh->m_shininess;
  gl->BindAttribute(15, Vector4<float>(shininess, m_mesh->m_opacity, 0, 0));
  m_program->SetVertexUniform(0, Vector4<float>(m_light_vector.x, m_light_vector.y, m_light_vector.z, m_light_factor));
  m_program->SetVertexUniform(1, m_light.m_ambient);
  m_program->SetVertexUniform(2, m_light.m_diffuse);
  m_program->SetVertexUniform(3, m_light.m_specular);
  m_program->SetVertexUniform(4, Vector4<float>(static_cast<float>(eye.x), static_cast<float>(eye.y),
                                                static_cast<float>(eye.z), static_cast<float>(eye.w)));
  m_program->SetVertexUniform(5, m_texcoord_matrix);
  gl->BindAttribute(3, ToFloat(m_projection * m_view * m_model));
  if (Pads()) m_program->SetVertexUniform(6, TexcoordScale(m_mesh));
}

void RendererObject3DOrthoShaderFast::Init() {
  m_program = global::gl ? global::gl->CreateShader("object3d-ortho", "") : nullptr;
}

void RendererObject3DOrthoShaderFast::PassBegin() {
  if (m_program) global::gl->BindShader(m_program);
}

void RendererObject3DOrthoShaderFast::InstanceBegin() {
  IRendererObject3DOrtho::InstanceBegin();
  if (!m_program || !m_mesh || !m_mesh->m_buffers) return;
  IOpenGL* gl = global::gl;
  gl->BindShader(m_program);
  gl->BindAttribute(0, m_mesh->m_buffers->positions, 3, IOpenGL::kFloat, false, 0, 0);
  gl->BindAttribute(1, m_mesh->m_buffers->texcoords, 2, IOpenGL::kFloat, false, 0, 0);
  gl->BindAttribute(6, m_mesh->m_emission);
  gl->BindAttribute(7, m_mesh->m_ambient);
  gl->BindAttribute(8, m_mesh->m_diffuse);
  gl->BindAttribute(9, Vector4<float>(m_mesh->m_opacity, 0, 0, 0));
  gl->BindAttribute(10, m_texcoord_matrix);
  gl->BindAttribute(2, ToFloat(m_mvp));
  if (Pads()) gl->BindAttribute(14, TexcoordScale(m_mesh));
}
