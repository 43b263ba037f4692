/*
 * Draws point sprites as textured quads whose size is given in screen pixels. BindPosition does
 * the main work on the CPU: it transforms each point to clip space and builds four corners around
 * it in m_positions, beside matching entries in m_texcoords. The fixed-function and shader
 * versions then hand these two arrays to the device. Size, rotation and transform must be set
 * before BindPosition, which reads them as it builds the corners.
 */
#include <GLES/gl.h>

#include <cmath>

#include "framework/core/global.h"
#include "framework/framework/opengl/renderers.h"
#include "interfaces/framework/opengl.objects.h"

namespace {
ITextureUnit* Unit0() { return global::gl->m_texture_mgr->GetTextureUnit(0); }
}  // namespace

IRendererSprite* IRendererSprite::Create() {
  IRendererSprite* renderer = nullptr;
  if (global::gl && global::gl->m_profile > 1)
    renderer = new opengl::RendererSpriteShader;
  else
    renderer = new opengl::RendererSpriteFixedFunction;
  renderer->Init();
  return renderer;
}

// A rotation set in one pass does not carry over to the next.
void IRendererSprite::PassBegin() { m_rotation = 0.0f; }

void IRendererSprite::BindTexture(ITextureObject* texture, ITextureUnit::TextureFilter filter,
                                  ITextureUnit::TextureWrap wrap, double anisotropy, Vector4<float> border) {
  ITextureUnit* unit = Unit0();
  unit->Bind(texture);
  unit->Setup(filter, wrap, anisotropy, border);
}

// Corner offsets are scaled by the clip w, so after the perspective division
// every quad is m_size pixels on screen, whatever its depth.
void IRendererSprite::BindPosition(const Vector4<float>* points, unsigned count) {
  const size_t needed = 4u * static_cast<size_t>(count);
  if (m_positions.size() < needed) {
    // The arrays only grow, and each quad has the same texture coordinates, so only new quads are
    // filled in: going from 2 quads to 3 writes entries 8 to 11. Rounding down to a multiple of 4
    // starts the loop on a quad's first corner.
    const size_t had = m_positions.size() - m_positions.size() % 4;
    m_positions.resize(needed);
    m_texcoords.resize(needed);
    for (size_t i = had; i < needed; i += 4) {
      m_texcoords[i] = Vector2<float>(1, 0);
      m_texcoords[i + 1] = Vector2<float>(0, 0);
      m_texcoords[i + 2] = Vector2<float>(0, 1);
      m_texcoords[i + 3] = Vector2<float>(1, 1);
    }
  }
  // m_rotation is in degrees.
  const float angle = static_cast<float>(static_cast<double>(m_rotation) * M_PI / 180.0);
  const float c = std::cos(angle), s = std::sin(angle);
  const Vector4<float> rotation(c, -s, s, c);
  // The order must match the texture coordinates above: the corner at +x, +y gets (1, 0) and the
  // one at -x, -y gets (0, 1).
  const Vector4<float> offsets[4] = {
      Vector4<float>(m_size.x, m_size.y, 0, 0), Vector4<float>(-m_size.x, m_size.y, 0, 0),
      Vector4<float>(-m_size.x, -m_size.y, 0, 0), Vector4<float>(m_size.x, -m_size.y, 0, 0)};
  const AABR<int> window = global::gl->m_viewport->GetWindowRect();
  const int width = window.max.x - window.min.x, height = window.max.y - window.min.y;
  // Clip space is 2 units wide, so an offset of size / width is half the size in pixels: 32 on a
  // 320-pixel window gives 0.1, or 16 pixels to each side. An empty window gives 0, which shrinks
  // the quad to a point and avoids dividing by zero.
  const float kx = width ? 1.0f / static_cast<float>(width) : 0.0f;
  const float ky = height ? 1.0f / static_cast<float>(height) : 0.0f;
  for (unsigned i = 0; i < count; ++i) {
    const Vector4<float> p = m_transform * points[i];
    Vector4<float> m;
    // The rotation works on pixel offsets and the scale comes after it, so a turned quad stays
    // rectangular on a window that is not square.
    m.mul_2x2_matrices(Vector4<float>(kx * p.w, 0, 0, ky * p.w), rotation);
    for (int j = 0; j < 4; ++j) {
      Vector4<float> o;
      o.mul_2x2_matrix_by_vector(m, offsets[j]);
      m_positions[4 * i + j] = Vector4<float>(p.x + o.x, p.y + o.y, p.z, p.w);
    }
  }
}

namespace opengl {

void RendererSpriteFixedFunction::PassBegin() {
  IRendererSprite::PassBegin();
  ITextureUnit* unit = Unit0();
  // Texture times current colour.
  unit->SetCombineMode(2, 1);
  unit->SetCombineSource(2, 0, 1, 4);
  unit->SetCombineSource(2, 1, 0, 4);
  // BindPosition already gives clip coordinates, so a matrix left over here would transform them a
  // second time.
  global::gl->LoadIdentity(IOpenGL::kProjection);
  global::gl->LoadIdentity(IOpenGL::kModelView);
}

void RendererSpriteFixedFunction::PassEnd() {
  global::gl->BindTexCoord(0, static_cast<const void*>(nullptr), 0, IOpenGL::kFloat, 0, 0);
  // Undoes SetTexTransform, whose matrix would otherwise bend the texture coordinates of later
  // passes.
  Unit0()->LoadIdentity();
}

void RendererSpriteFixedFunction::BindPosition(const Vector4<float>* points, unsigned count) {
  IRendererSprite::BindPosition(points, count);
  // The addresses are taken after the base call, which may have moved the arrays by growing them.
  // They hold until the next BindPosition, so draw before calling it again. Four components leave
  // the division by w to GL.
  global::gl->BindVertexCoord(static_cast<const void*>(m_positions.data()), 4, IOpenGL::kFloat, 0, 0);
  global::gl->BindTexCoord(0, static_cast<const void*>(m_texcoords.data()), 2, IOpenGL::kFloat, 0, 0);
}

void RendererSpriteFixedFunction::SetTexTransform(const Matrix44<float>& matrix) { Unit0()->LoadMatrix(matrix); }
void RendererSpriteFixedFunction::BindColor(const Vector4<float>& colour) {
  // Sets only the current colour. An enabled colour array would override it, so a pass that uses
  // one must switch it off at its end.
  glColor4f(colour.x, colour.y, colour.z, colour.w);
}

void RendererSpriteShader::Init() { m_shader = global::gl->CreateShader("sprite", ""); }
void RendererSpriteShader::PassBegin() {
  global::gl->BindShader(m_shader);
  IRendererSprite::PassBegin();
  // The texture transform is reset at the start of the pass here, where the fixed-function version
  // resets it at the end.
  SetTexTransform(Matrix44<float>());
}
void RendererSpriteShader::BindPosition(const Vector4<float>* points, unsigned count) {
  IRendererSprite::BindPosition(points, count);
  global::gl->BindAttribute(0, static_cast<const void*>(m_positions.data()), 4, IOpenGL::kFloat, false, 0, 0);
  global::gl->BindAttribute(1, static_cast<const void*>(m_texcoords.data()), 2, IOpenGL::kFloat, false, 0, 0);
}
// The matrix fills slots 3 to 6, next to position in 0, texture coordinate in 1 and colour in 2.
void RendererSpriteShader::SetTexTransform(const Matrix44<float>& matrix) { global::gl->BindAttribute(3, matrix); }
void RendererSpriteShader::BindColor(const Vector4<float>& colour) { global::gl->BindAttribute(2, colour); }

}  // namespace opengl
