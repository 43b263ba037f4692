/*
 * Stands in for features the device lacks, so callers can run the same code without testing for
 * null objects. Commands are accepted and ignored, while reads give false, 0 or kNoUniform.
 */
#pragma once
// Queries, frame buffers and shaders: ES 1.1 at profile 1 has none of them,
// so these objects can be made, called and destroyed and give neutral results.
#include "interfaces/framework/opengl.objects.h"

namespace opengl {

// All ones, so it cannot be mistaken for a small index such as 0.
constexpr unsigned kNoUniform = 0xFFFFFFFFu;

class OcclusionQuery : public IOcclusionQuery {
 public:
  static void Initialize() {}
  bool Begin() override { return false; }
  bool End() override { return false; }
  // The count is 0 whatever was drawn, so it says nothing about whether an object is hidden.
  unsigned GetVisibleSampleCount(bool) override { return 0; }
};

class PixelQuery : public IPixelQuery {
 public:
  unsigned Size() const override { return 0; }
  void QueryPixels(int, int, int, int, IFrameBuffer::AttachmentPoint, unsigned) override {}
  // The destination is left untouched, in line with a Size of 0.
  void ReadPixels(void*) override {}
};

class RenderBuffer : public IRenderBuffer {
 public:
  void Setup(RenderBufferFormat, int, int) override {}
};

class FrameBuffer : public IFrameBuffer {
 public:
  void AttachRenderBuffer(AttachmentPoint, IRenderBuffer*) override {}
  void AttachTexture(AttachmentPoint, ITextureObject*) override {}
};

class FrameBufferMgr : public IFrameBufferMgr {
 public:
  // Each call allocates a new object and the manager keeps no pointer to it, so releasing it falls
  // to the caller.
  IFrameBuffer* CreateFrameBuffer() override { return new FrameBuffer; }
  IRenderBuffer* CreateRenderBuffer() override { return new RenderBuffer; }
  void Bind(IFrameBuffer*) override {}
  void Check() override {}
};

class Shader : public IShader {
 public:
  using IShader::Setup;
  // Declaring Setup here would hide the base class's other overloads; the using line keeps them
  // callable.
  void Setup(const qm::string&, const qm::string&) override {}
  unsigned GetVertexUniform(const qm::string&) override { return kNoUniform; }
  unsigned GetFragmentUniform(const qm::string&) override { return kNoUniform; }
  void SetVertexUniform(unsigned, const Vector4<float>&) override {}
  void SetVertexUniform(unsigned, const Matrix44<float>&) override {}
  void SetFragmentUniform(unsigned, const Vector4<float>&) override {}
  void SetFragmentUniform(unsigned, const Matrix44<float>&) override {}

 private:
  qm::vector<qm::string> m_vertex_uniforms, m_fragment_uniforms;
};

}  // namespace opengl
