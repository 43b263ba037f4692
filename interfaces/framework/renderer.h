#pragma once
// Renderers set up GL for one kind of geometry and take its arrays, matrix
// and colours, so that drawing code need not know whether fixed-function GL
// or shaders draw. One batch: PassBegin, then Bind operations followed by a
// draw call of the device, then PassEnd. Main thread only. The device owns
// its renderers (IOpenGL::m_renderer_*); what is bound to one (arrays,
// buffers, textures) stays its caller's.
#include <vector>

#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"

class IRenderer {
 public:
  virtual ~IRenderer() = default;
  virtual void Init() {}
  virtual void PassBegin() {}
  virtual void InstanceBegin() {}
  virtual void InstanceEnd() {}
  virtual void PassEnd() {}
};

// Textured geometry in two colours: foreground x texel + background x (1 - texel).
class IRendererGeneric : public IRenderer {
 public:
  // The variant the device's profile asks for, initialised; owned by the caller.
  static IRendererGeneric* Create();

  virtual void BindVertexPosition(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type, unsigned stride,
                                  unsigned offset) = 0;
  virtual void BindVertexPosition(const void* data, unsigned size, IOpenGL::ElementType type, unsigned stride) = 0;
  virtual void BindTexCoord(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type, unsigned stride,
                            unsigned offset) = 0;
  virtual void BindTexCoord(const void* data, unsigned size, IOpenGL::ElementType type, unsigned stride) = 0;
  virtual void BindTexture(ITextureObject* texture, ITextureUnit::TextureFilter filter, ITextureUnit::TextureWrap wrap,
                           double anisotropy, Vector4<float> border);
  virtual void BindMVP(const Matrix44<float>& mvp) = 0;
  virtual void BindMVPIdentity() = 0;
  virtual void BindColor(const Vector4<float>& foreground, const Vector4<float>& background) = 0;
};

// Untextured geometry in a constant or per-vertex colour.
class IRendererSolid : public IRenderer {
 public:
  static IRendererSolid* Create();

  virtual void BindVertexPosition(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type, bool normalized,
                                  unsigned stride, unsigned offset) = 0;
  virtual void BindVertexPosition(const void* data, unsigned size, IOpenGL::ElementType type, bool normalized,
                                  unsigned stride) = 0;
  virtual void BindVertexColor(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type, bool normalized,
                               unsigned stride, unsigned offset) = 0;
  virtual void BindVertexColor(const void* data, unsigned size, IOpenGL::ElementType type, bool normalized,
                               unsigned stride) = 0;
  virtual void BindVertexColor(Vector4<float> colour) = 0;
  virtual void SetTransform(Matrix44<float> mvp) = 0;
};

// Points drawn as screen-aligned textured squares of m_size pixels, rotated
// by m_rotation degrees counter-clockwise. Four vertices per point.
class IRendererSprite : public IRenderer {
 public:
  static IRendererSprite* Create();

  void PassBegin() override;
  // Builds the quads into m_positions / m_texcoords; the variants bind them.
  virtual void BindPosition(const Vector4<float>* points, unsigned count);
  virtual void BindTexture(ITextureObject* texture, ITextureUnit::TextureFilter filter, ITextureUnit::TextureWrap wrap,
                           double anisotropy, Vector4<float> border);
  virtual void SetTexTransform(const Matrix44<float>& matrix) = 0;
  virtual void BindColor(const Vector4<float>& colour) = 0;

  std::vector<Vector4<float>> m_positions;
  std::vector<Vector2<float>> m_texcoords;
  Matrix44<float> m_transform;  // identity until the caller sets it
  Vector2<float> m_size;
  float m_rotation = 0.0f;
};
