/*
 * Declares six concrete renderers, two behind each of three interfaces, so that drawing code can
 * hold an interface pointer and need not know which variant it has. A pass opens with PassBegin,
 * takes its vertex data, colours and matrices through the Bind and transform calls, and ends with
 * PassEnd. The fixed-function classes override PassEnd and hold no data of their own, while the
 * shader classes override Init and keep a shader pointer. The generic and solid renderers accept
 * vertex data from a buffer object plus offset or from a plain memory pointer.
 */
#pragma once
// The fixed-function and shader variants of the three basic renderers. The
// shader variants bind attributes only; this device never runs them.
#include "interfaces/framework/renderer.h"

namespace opengl {

// Both overloads of a Bind name have to be declared together: in C++, overriding one of them hides
// the others for calls made through this class.
class RendererGenericFixedFunction : public IRendererGeneric {
 public:
  void PassBegin() override;
  void PassEnd() override;
  void BindVertexPosition(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type, unsigned stride,
                          unsigned offset) override;
  void BindVertexPosition(const void* data, unsigned size, IOpenGL::ElementType type, unsigned stride) override;
  void BindTexCoord(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type, unsigned stride,
                    unsigned offset) override;
  void BindTexCoord(const void* data, unsigned size, IOpenGL::ElementType type, unsigned stride) override;
  void BindMVP(const Matrix44<float>& mvp) override;
  void BindMVPIdentity() override;
  void BindColor(const Vector4<float>& foreground, const Vector4<float>& background) override;
};

// Overrides BindTexture as well, which the fixed-function twin inherits, and inherits PassEnd.
class RendererGenericShaderFast : public IRendererGeneric {
 public:
  void Init() override;
  void PassBegin() override;
  void BindVertexPosition(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type, unsigned stride,
                          unsigned offset) override;
  void BindVertexPosition(const void* data, unsigned size, IOpenGL::ElementType type, unsigned stride) override;
  void BindTexCoord(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type, unsigned stride,
                    unsigned offset) override;
  void BindTexCoord(const void* data, unsigned size, IOpenGL::ElementType type, unsigned stride) override;
  void BindTexture(ITextureObject* texture, ITextureUnit::TextureFilter filter, ITextureUnit::TextureWrap wrap,
                   double anisotropy, Vector4<float> border) override;
  void BindMVP(const Matrix44<float>& mvp) override;
  void BindMVPIdentity() override;
  void BindColor(const Vector4<float>& foreground, const Vector4<float>& background) override;

  // Null until it is assigned. The class declares no destructor, so deleting the renderer does not
  // release the shader.
  IShader* m_shader = nullptr;
};

// The solid renderers pass a normalized flag that the generic ones lack. In GL terms an unsigned
// byte of 255 reads as 1.0 when normalized and as 255.0 when not.
class RendererSolidFixedFunction : public IRendererSolid {
 public:
  void PassBegin() override;
  void PassEnd() override;
  void BindVertexPosition(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type, bool normalized,
                          unsigned stride, unsigned offset) override;
  void BindVertexPosition(const void* data, unsigned size, IOpenGL::ElementType type, bool normalized,
                          unsigned stride) override;
  void BindVertexColor(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type, bool normalized,
                       unsigned stride, unsigned offset) override;
  void BindVertexColor(const void* data, unsigned size, IOpenGL::ElementType type, bool normalized,
                       unsigned stride) override;
  // One colour given by value in place of a per-vertex array; the argument type alone selects this
  // overload.
  void BindVertexColor(Vector4<float> colour) override;
  void SetTransform(Matrix44<float> mvp) override;
};

class RendererSolidShaderFast : public IRendererSolid {
 public:
  void Init() override;
  void PassBegin() override;
  void BindVertexPosition(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type, bool normalized,
                          unsigned stride, unsigned offset) override;
  void BindVertexPosition(const void* data, unsigned size, IOpenGL::ElementType type, bool normalized,
                          unsigned stride) override;
  void BindVertexColor(IBufferObject* buffer, unsigned size, IOpenGL::ElementType type, bool normalized,
                       unsigned stride, unsigned offset) override;
  void BindVertexColor(const void* data, unsigned size, IOpenGL::ElementType type, bool normalized,
                       unsigned stride) override;
  void BindVertexColor(Vector4<float> colour) override;
  void SetTransform(Matrix44<float> mvp) override;

  IShader* m_shader = nullptr;
};

// Sprites take no buffer objects: the points are an array of four-component float vectors with a
// count, so no element type, stride or offset has to be given.
class RendererSpriteFixedFunction : public IRendererSprite {
 public:
  void PassBegin() override;
  void PassEnd() override;
  void BindPosition(const Vector4<float>* points, unsigned count) override;
  void SetTexTransform(const Matrix44<float>& matrix) override;
  void BindColor(const Vector4<float>& colour) override;
};

class RendererSpriteShader : public IRendererSprite {
 public:
  void Init() override;
  void PassBegin() override;
  void BindPosition(const Vector4<float>* points, unsigned count) override;
  void SetTexTransform(const Matrix44<float>& matrix) override;
  void BindColor(const Vector4<float>& colour) override;

  IShader* m_shader = nullptr;
};

}  // namespace opengl
