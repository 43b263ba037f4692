// The fixed-function renderers: texture combiners, GL lighting with the
// mesh's material and the scene light, and vertex arrays.
#include <GLES/gl.h>

#include <algorithm>

#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/scenegraph/renderers/scene.renderers.h"

namespace {
// Texture unit enumerations (interfaces/framework/texture.h).
enum : unsigned { kColour = 0, kAlpha = 1, kBoth = 2 };
enum : unsigned { kReplace = 0, kModulate = 1, kInterpolate = 5 };
enum : unsigned { kPrimary = 0, kTexture = 1, kConstant = 2, kPrevious = 3 };
const unsigned kOwnValue = 4;  // colour on the RGB side, alpha on the alpha side
// GL refuses a shininess above 128.
const float kMaxShininess = 128.0f;

ITextureUnit* Unit(int i) {
  return global::gl && global::gl->m_texture_mgr ? global::gl->m_texture_mgr->GetTextureUnit(i) : nullptr;
}

Matrix44<float> ToFloat(const Matrix44<double>& m) { return Matrix44<float>(m); }

// Names both faces because OpenGL ES 1 accepts no other value for materials.
void Material(GLenum what, const Vector4<float>& c) {
  const GLfloat v[4] = {c.x, c.y, c.z, c.w};
  glMaterialfv(GL_FRONT_AND_BACK, what, v);
}

void Light(GLenum what, const Vector4<float>& c) {
  const GLfloat v[4] = {c.x, c.y, c.z, c.w};
  glLightfv(GL_LIGHT0, what, v);
}
}  // namespace

void RendererMeshFixedFunction::PassBegin() {
  IRendererSolid* solid = global::gl ? global::gl->m_renderer_solid : nullptr;
  if (!solid) return;
  // The identity, because IRendererMesh::InstanceBegin has already multiplied the vertices by the
  // full matrix.
  solid->SetTransform(Matrix44<float>());
  solid->PassBegin();
}

void RendererMeshFixedFunction::InstanceBegin() {
  // Must run first: it fills m_transformed and may move it in memory, so the pointer is bound
  // again for each instance. Four components are passed to keep w.
  IRendererMesh::InstanceBegin();
  IRendererSolid* solid = global::gl ? global::gl->m_renderer_solid : nullptr;
  if (!solid || !m_mesh) return;
  solid->BindVertexPosition(m_transformed.data(), 4, IOpenGL::kFloat, false, 0);
  solid->BindVertexColor(m_mesh->m_color);
  solid->InstanceBegin();
}

void RendererMeshFixedFunction::PassEnd() {
  if (IRendererSolid* solid = global::gl ? global::gl->m_renderer_solid : nullptr) solid->PassEnd();
}

void RendererObject3DFixedFunction::PassBegin() {
  if (ITextureUnit* unit0 = Unit(0)) {
    // Colour is the texture times the lit colour. Alpha is the texture's times the constant's,
    // which InstanceBegin sets to the mesh's opacity: 0.5 and 0.5 give 0.25.
    unit0->SetCombineMode(kColour, kModulate);
    unit0->SetCombineSource(kColour, 0, kTexture, kOwnValue);
    unit0->SetCombineSource(kColour, 1, kPrimary, kOwnValue);
    unit0->SetCombineMode(kAlpha, kModulate);
    unit0->SetCombineSource(kAlpha, 0, kTexture, kOwnValue);
    unit0->SetCombineSource(kAlpha, 1, kConstant, kOwnValue);
  }
  if (ITextureUnit* unit1 = Unit(1)) {
    // Unit 1 passes alpha on unchanged and blends its texture over unit 0's colour, with the
    // constant as weight: 0.25 takes a quarter of the texture and three quarters of the colour
    // before it.
    unit1->SetCombineMode(kAlpha, kReplace);
    unit1->SetCombineSource(kAlpha, 0, kPrevious, kOwnValue);
    unit1->SetCombineMode(kColour, kInterpolate);
    unit1->SetCombineSource(kColour, 0, kTexture, kOwnValue);
    unit1->SetCombineSource(kColour, 1, kPrevious, kOwnValue);
    unit1->SetCombineSource(kColour, 2, kConstant, kOwnValue);
  }
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  // GL starts with a global ambient light of 0.2, which would brighten meshes beyond what the
  // scene light gives.
  const GLfloat none[4] = {0, 0, 0, 0};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  // The model matrix may scale, as the local matrices from the OBJ reader do; without this, scaled
  // normals would make the lighting too bright or too dark.
  glEnable(GL_NORMALIZE);
}

void RendererObject3DFixedFunction::InstanceBegin() {
  IRendererObject3D::InstanceBegin();
  IOpenGL* gl = global::gl;
  if (!gl || !m_mesh) return;
  ITextureUnit* unit0 = Unit(0);
  if (unit0) {
    // Only the alpha matters here, as unit 0 takes its constant for the alpha side alone.
    unit0->SetCombineConstantColor(Vector4<float>(0, 0, 0, m_mesh->m_opacity));
    unit0->LoadMatrix(m_texcoord_matrix);
  }
  // The product is made in double and narrowed afterwards, which keeps precision when large
  // translations cancel out.
  const Matrix44<double> view_model = m_view * m_model;
  ITextureUnit* unit1 = Unit(1);
  if (m_second_texture && unit1) {
    Matrix44<float> inverse = ToFloat(view_model);
    inverse.inverse_orthogonal();
    unit1->Enable2D();
    unit1->LoadMatrix(m_lighting_frame * inverse);
    m_unit1_on = true;
  }
  gl->LoadMatrix(IOpenGL::kProjection, ToFloat(m_projection));
  // The light's direction is given in the node's frame: GL carries it by
  // the model-view loaded when it is set.
  gl->LoadMatrix(IOpenGL::kModelView, ToFloat(m_view));
  // A w of 0 makes this a direction, so the view's rotation applies to it but its translation does
  // not.
  Light(GL_POSITION, Vector4<float>(m_light_vector.x, m_light_vector.y, m_light_vector.z, 0));
  Light(GL_AMBIENT, m_light.m_ambient);
  // The factor dims diffuse and specular light but not ambient, so at factor 0 the mesh keeps its
  // ambient light.
  Light(GL_DIFFUSE, m_light.m_diffuse * m_light_factor);
  Light(GL_SPECULAR, m_light.m_specular * m_light_factor);
  Material(GL_EMISSION, m_mesh->m_emission);
  Material(GL_AMBIENT, m_mesh->m_ambient);
  Material(GL_DIFFUSE, m_mesh->m_diffuse);
  Material(GL_SPECULAR, m_mesh->m_specular);
  // GL answers a value outside 0 to 128 with an error and keeps the old one, so the mesh would
  // shine like the one before it; 200 becomes 128.
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m_mesh->m_shininess, 0.0f, kMaxShininess));
  // Replaces the view alone, which was loaded for the light, and has to follow the light's
  // position.
  gl->LoadMatrix(IOpenGL::kModelView, ToFloat(view_model));
  if (!m_mesh->m_buffers) return;
  gl->BindVertexCoord(m_mesh->m_buffers->positions, 3, IOpenGL::kFloat, 0, 0);
  gl->BindTexCoord(0, m_mesh->m_buffers->texcoords, 2, IOpenGL::kFloat, 0, 0);
  gl->BindVertexArray(m_mesh->m_buffers->normals);
  // The null pointer means offset 0 in the array buffer bound at this moment, so the normals must
  // be bound just before.
  glNormalPointer(GL_FLOAT, 0, nullptr);
  glEnableClientState(GL_NORMAL_ARRAY);
}

void RendererObject3DFixedFunction::PassEnd() {
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
  glDisable(GL_NORMALIZE);
  glDisableClientState(GL_NORMAL_ARRAY);
  if (ITextureUnit* unit0 = Unit(0)) unit0->LoadIdentity();
  if (ITextureUnit* unit1 = Unit(1)) {
    unit1->LoadIdentity();
    // Unit 1 is switched off only if an instance of this pass switched it on; the flag is then
    // cleared for the next pass.
    if (m_unit1_on) unit1->Disable2D();
  }
  m_unit1_on = false;
}

void RendererObject3DOrthoFixedFunction::PassBegin() {
  if (ITextureUnit* unit0 = Unit(0)) {
    // One setting serves colour and alpha, because here the opacity comes with the vertex colour
    // instead of the constant.
    unit0->SetCombineMode(kBoth, kModulate);
    unit0->SetCombineSource(kBoth, 0, kTexture, kOwnValue);
    unit0->SetCombineSource(kBoth, 1, kPrimary, kOwnValue);
  }
}

void RendererObject3DOrthoFixedFunction::InstanceBegin() {
  IRendererObject3DOrtho::InstanceBegin();
  IOpenGL* gl = global::gl;
  if (!gl || !m_mesh) return;
  if (m_mesh->m_buffers) {
    gl->BindVertexCoord(m_mesh->m_buffers->positions, 3, IOpenGL::kFloat, 0, 0);
    gl->BindTexCoord(0, m_mesh->m_buffers->texcoords, 2, IOpenGL::kFloat, 0, 0);
  }
  if (ITextureUnit* unit0 = Unit(0)) unit0->LoadMatrix(m_texcoord_matrix);
  // There is no lighting in this variant, so the material's colours are summed into one flat
  // colour, without specular. The summed w is dropped in favour of the opacity.
  const Vector4<float> c = m_mesh->m_emission + m_mesh->m_ambient + m_mesh->m_diffuse;
  gl->BindVertexColor(Vector4<float>(c.x, c.y, c.z, m_mesh->m_opacity));
  // m_mvp already holds the projection and goes in as the model-view, so the projection must be
  // the identity or it would apply twice.
  gl->LoadIdentity(IOpenGL::kProjection);
  gl->LoadMatrix(IOpenGL::kModelView, ToFloat(m_mvp));
}

void RendererObject3DOrthoFixedFunction::PassEnd() {
  IOpenGL* gl = global::gl;
  if (!gl) return;
  gl->BindTexCoord(0, static_cast<IBufferObject*>(nullptr), 0, IOpenGL::kFloat, 0, 0);
  if (ITextureUnit* unit0 = Unit(0)) unit0->LoadIdentity();
  // The current colour outlives the pass in GL; white keeps the last mesh's colour from tinting
  // what is drawn next.
  gl->BindVertexColor(Vector4<float>(1, 1, 1, 1));
}
