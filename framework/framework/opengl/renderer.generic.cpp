/*
 * Draws textured geometry in which the texel mixes a foreground colour with a background colour.
 * Create picks the shader or the fixed-function version by the device's profile, and both pass
 * their work on to global::gl. A fixed-function pass starts with PassBegin, which sets up texture
 * unit 0, then takes texture, matrix, colours and arrays in between, and PassEnd puts back the
 * state that later drawing would trip over. The shader version sends the same inputs to numbered
 * attribute slots.
 */
#include <GLES/gl.h>

#include "framework/core/global.h"
#include "framework/framework/opengl/renderers.h"

namespace {
// Needs a device in global::gl with its texture manager set; neither is tested here.
ITextureUnit* Unit0() { return global::gl->m_texture_mgr->GetTextureUnit(0); }
}  // namespace

IRendererGeneric* IRendererGeneric::Create() {
  IRendererGeneric* renderer = nullptr;
  // Without a device the fixed-function version is chosen. The shader version's Init uses
  // global::gl, which this test has already found to be set.
  if (global::gl && global::gl->m_profile > 1)
    renderer = new opengl::RendererGenericShaderFast;
  else
    renderer = new opengl::RendererGenericFixedFunction;
  renderer->Init();
  return renderer;
}

void IRendererGeneric::BindTexture(ITextureObject* texture, ITextureUnit::TextureFilter filter,
                                   ITextureUnit::TextureWrap wrap, double anisotropy, Vector4<float> border) {
  ITextureUnit* unit = Unit0();
  // In GL, filter and wrap belong to the bound texture, so the texture is bound before they are
  // set.
  unit->Bind(texture);
  unit->Setup(filter, wrap, anisotropy, border);
}

namespace opengl {

// foreground x texel + background x (1 - texel): interpolate(primary, constant, texture).
void RendererGenericFixedFunction::PassBegin() {
  ITextureUnit* unit = Unit0();
  // With foreground 0.8, background 0.4 and texel 0.25, a channel comes to 0.8 x 0.25 + 0.4 x 0.75
  // = 0.5. BindColor later changes only the mode and the second source, so the first and third set
  // here must last for the whole pass.
  unit->SetCombineMode(2, 5);
  unit->SetCombineSource(2, 0, 0, 4);
  unit->SetCombineSource(2, 1, 2, 4);
  unit->SetCombineSource(2, 2, 1, 4);
}

void RendererGenericFixedFunction::PassEnd() {
  // Size 0 switches the coordinate array off. The cast is needed because a bare nullptr would fit
  // both the buffer and the memory overload.
  global::gl->BindTexCoord(0, static_cast<const void*>(nullptr), 0, IOpenGL::kFloat, 0, 0);
  // The current colour outlives the pass, and white keeps it from tinting later drawing that
  // multiplies by it.
  global::gl->BindVertexColor(Vector4<float>(1, 1, 1, 1));
}

void RendererGenericFixedFunction::BindVertexPosition(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type,
                                                      unsigned stride, unsigned offset) {
  global::gl->BindVertexCoord(buffer, size, type, stride, offset);
}

// The memory must stay valid until the draw, since GL stores only its address.
void RendererGenericFixedFunction::BindVertexPosition(const void* data, unsigned size, IOpenGL::ElementType type,
                                                      unsigned stride) {
  global::gl->BindVertexCoord(data, size, type, stride, 0);
}

void RendererGenericFixedFunction::BindTexCoord(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type,
                                                unsigned stride, unsigned offset) {
  global::gl->BindTexCoord(0, buffer, size, type, stride, offset);
}

void RendererGenericFixedFunction::BindTexCoord(const void* data, unsigned size, IOpenGL::ElementType type,
                                                unsigned stride) {
  global::gl->BindTexCoord(0, data, size, type, stride, 0);
}

void RendererGenericFixedFunction::BindMVP(const Matrix44<float>& mvp) {
  // GL applies projection x model-view, so with an identity projection the whole product can go
  // into the model-view matrix. A projection left by other code would be applied on top of it.
  global::gl->LoadIdentity(IOpenGL::kProjection);
  global::gl->LoadMatrix(IOpenGL::kModelView, mvp);
}

void RendererGenericFixedFunction::BindMVPIdentity() {
  // With both matrices identity, vertices are taken as clip coordinates.
  global::gl->LoadIdentity(IOpenGL::kProjection);
  global::gl->LoadIdentity(IOpenGL::kModelView);
}

// Over a zero background the texel only scales the foreground: modulate
// gives foreground x texel, which is what interpolate's foreground x texel +
// 0 x (1 - texel) comes to in floating point, bit for bit, with less work a
// pixel (the atmosphere's glow covers most of a view near the ground).
void RendererGenericFixedFunction::BindColor(const Vector4<float>& foreground, const Vector4<float>& background) {
  global::gl->BindVertexColor(foreground);
  ITextureUnit* unit = Unit0();
  const bool modulate = background == Vector4<float>(0, 0, 0, 0);
  // Both the mode and the second source are set on each call, so colours can change within a pass:
  // a non-zero background after a zero one brings interpolation back. In the zero case, foreground
  // 0.8 and texel 0.25 give 0.2 either way.
  unit->SetCombineMode(2, modulate ? 1 : 5);
  unit->SetCombineSource(2, 1, modulate ? 1 : 2, 4);
  if (!modulate) unit->SetCombineConstantColor(background);
}

void RendererGenericShaderFast::Init() { m_shader = global::gl->CreateShader("generic", ""); }
void RendererGenericShaderFast::PassBegin() { global::gl->BindShader(m_shader); }

// Slots in use: 0 position, 1 texture coordinate, 2 to 5 the matrix rows, 6 background, 7
// foreground, 8 the texture's coordinate extent. The numbers must agree with the "generic"
// shader's inputs.
void RendererGenericShaderFast::BindVertexPosition(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type,
                                                   unsigned stride, unsigned offset) {
  global::gl->BindAttribute(0, buffer, size, type, false, stride, offset);
}
void RendererGenericShaderFast::BindVertexPosition(const void* data, unsigned size, IOpenGL::ElementType type,
                                                   unsigned stride) {
  global::gl->BindAttribute(0, data, size, type, false, stride, 0);
}
void RendererGenericShaderFast::BindTexCoord(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type,
                                             unsigned stride, unsigned offset) {
  global::gl->BindAttribute(1, buffer, size, type, false, stride, offset);
}
void RendererGenericShaderFast::BindTexCoord(const void* data, unsigned size, IOpenGL::ElementType type,
                                             unsigned stride) {
  global::gl->BindAttribute(1, data, size, type, false, stride, 0);
}
void RendererGenericShaderFast::BindTexture(ITextureObject* texture, ITextureUnit::TextureFilter filter,
                                            ITextureUnit::TextureWrap wrap, double anisotropy, Vector4<float> border) {
  IRendererGeneric::BindTexture(texture, filter, wrap, anisotropy, border);
  // A null texture has still been passed to the unit above; it only has no extent to read, so slot
  // 8 keeps its earlier value.
  if (!texture) return;
  const Vector2<double> part = texture->GetInternalTexcoord();
  global::gl->BindAttribute(8, Vector4<float>(static_cast<float>(part.x), static_cast<float>(part.y), 0, 1));
}
void RendererGenericShaderFast::BindMVP(const Matrix44<float>& mvp) { global::gl->BindAttribute(2, mvp); }
// Relies on a default-built Matrix44 being the identity.
void RendererGenericShaderFast::BindMVPIdentity() { global::gl->BindAttribute(2, Matrix44<float>()); }
void RendererGenericShaderFast::BindColor(const Vector4<float>& foreground, const Vector4<float>& background) {
  global::gl->BindAttribute(6, background);
  global::gl->BindAttribute(7, foreground);
}

}  // namespace opengl
