/*
 * Draws geometry in plain colour, either one colour for all of it or one for each vertex, without
 * using a texture. Create chooses the shader or fixed-function version by the device's profile,
 * and both forward to global::gl. In the fixed-function version PassBegin makes unit 0 let the
 * vertex colour through, and PassEnd turns the colour array off and restores white.
 */
#include "framework/core/global.h"
#include "framework/framework/opengl/renderers.h"

namespace {}

IRendererSolid* IRendererSolid::Create() {
  IRendererSolid* renderer = nullptr;
  // The profile must be final by now, as the choice is made once for the life of the renderer. The
  // caller owns the result.
  if (global::gl && global::gl->m_profile > 1)
    renderer = new opengl::RendererSolidShaderFast;
  else
    renderer = new opengl::RendererSolidFixedFunction;
  renderer->Init();
  return renderer;
}

namespace opengl {

// The primary colour replaces whatever texture unit 0 holds.
void RendererSolidFixedFunction::PassBegin() {
  ITextureUnit* unit = global::gl->m_texture_mgr->GetTextureUnit(0);
  // Since the combiner passes the primary colour on, a texture left bound by an earlier pass need
  // not be unbound.
  unit->SetCombineMode(2, 0);
  unit->SetCombineSource(2, 0, 0, 4);
}

void RendererSolidFixedFunction::PassEnd() {
  // The null buffer switches the colour array off and also unbinds the vertex buffer. White comes
  // after it because GL leaves the current colour undefined once a colour array has been drawn
  // with.
  global::gl->BindVertexColor(static_cast<IBufferObject*>(nullptr), 0, IOpenGL::kFloat, 0, 0);
  global::gl->BindVertexColor(Vector4<float>(1, 1, 1, 1));
}

// The unnamed flag is ignored, as fixed-function GL has no such choice: integer positions are used
// as they are, while integer colours are scaled, an unsigned byte of 255 becoming 1.0.
void RendererSolidFixedFunction::BindVertexPosition(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type,
                                                    bool, unsigned stride, unsigned offset) {
  global::gl->BindVertexCoord(buffer, size, type, stride, offset);
}
void RendererSolidFixedFunction::BindVertexPosition(const void* data, unsigned size, IOpenGL::ElementType type, bool,
                                                    unsigned stride) {
  global::gl->BindVertexCoord(data, size, type, stride, 0);
}
// A null buffer turns the colour array off, leaving the current colour in force.
void RendererSolidFixedFunction::BindVertexColor(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type, bool,
                                                 unsigned stride, unsigned offset) {
  global::gl->BindVertexColor(buffer, size, type, stride, offset);
}
void RendererSolidFixedFunction::BindVertexColor(const void* data, unsigned size, IOpenGL::ElementType type, bool,
                                                 unsigned stride) {
  global::gl->BindVertexColor(data, size, type, stride, 0);
}
void RendererSolidFixedFunction::BindVertexColor(Vector4<float> colour) { global::gl->BindVertexColor(colour); }
void RendererSolidFixedFunction::SetTransform(Matrix44<float> mvp) {
  // The full product goes into the model-view matrix, so the projection has to be identity or it
  // would be applied as well.
  global::gl->LoadIdentity(IOpenGL::kProjection);
  global::gl->LoadMatrix(IOpenGL::kModelView, mvp);
}

void RendererSolidShaderFast::Init() { m_shader = global::gl->CreateShader("solid", ""); }
void RendererSolidShaderFast::PassBegin() { global::gl->BindShader(m_shader); }
// Here the normalized flag does reach the device. Position is slot 0 and colour slot 1, which must
// agree with the "solid" shader's inputs.
void RendererSolidShaderFast::BindVertexPosition(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type,
                                                 bool normalized, unsigned stride, unsigned offset) {
  global::gl->BindAttribute(0, buffer, size, type, normalized, stride, offset);
}
void RendererSolidShaderFast::BindVertexPosition(const void* data, unsigned size, IOpenGL::ElementType type,
                                                 bool normalized, unsigned stride) {
  global::gl->BindAttribute(0, data, size, type, normalized, stride, 0);
}
void RendererSolidShaderFast::BindVertexColor(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type,
                                              bool normalized, unsigned stride, unsigned offset) {
  global::gl->BindAttribute(1, buffer, size, type, normalized, stride, offset);
}
void RendererSolidShaderFast::BindVertexColor(const void* data, unsigned size, IOpenGL::ElementType type,
                                              bool normalized, unsigned stride) {
  global::gl->BindAttribute(1, data, size, type, normalized, stride, 0);
}
// Same slot as the colour arrays, so the shader reads one input whether the colour is constant or
// given for each vertex.
void RendererSolidShaderFast::BindVertexColor(Vector4<float> colour) { global::gl->BindAttribute(1, colour); }
// The four rows take slots 2 to 5, clear of position and colour.
void RendererSolidShaderFast::SetTransform(Matrix44<float> mvp) { global::gl->BindAttribute(2, mvp); }

}  // namespace opengl
