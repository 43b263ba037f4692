#pragma once
// GL state objects, queries, frame buffers and shaders of the
// device object (interfaces/framework/opengl.h). Their enumerations are small
// integers translated to GL by fixed tables; values without a GL equivalent
// reach GL as all ones, which GL rejects.
//
// Main thread only, with the device's context current. The blend, fragment
// test, rasterizer, viewport and frame-buffer manager belong to the device;
// queries come from IOpenGL's Create* calls and the caller deletes them;
// shaders are resources shared by name (see interfaces/framework/opengl.h).
#include <cstdint>

#include "framework/generic/containers.h"
#include "framework/generic/math/aabr.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/range.h"
#include "framework/generic/math/vector.h"
#include "interfaces/framework/buffer.object.h"
#include "interfaces/resource.h"

class ITextureObject;

class IBlend {
 public:
  typedef unsigned BlendingEquation;
  // 0 zero, 1 one, 2 src colour, 3 1-src colour, 4 dst colour, 5 1-dst colour,
  // 6 src alpha, 7 1-src alpha, 8 dst alpha, 9 1-dst alpha, 10-14 none.
  typedef unsigned BlendingFactor;
  typedef unsigned LogicOp;  // 0-15: clear ... set in GL's order

  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetEquation(BlendingEquation equation) = 0;
  virtual void SetEquation(BlendingEquation rgb, BlendingEquation alpha) = 0;
  virtual void SetFunction(BlendingFactor src, BlendingFactor dst) = 0;
  virtual void SetFunction(BlendingFactor src_rgb, BlendingFactor src_alpha, BlendingFactor dst_rgb,
                           BlendingFactor dst_alpha) = 0;
  virtual void SetLogicOp(LogicOp op) = 0;
  virtual void SetConstantColor(const Vector4<float>& colour) = 0;
};

class IFragmentTest {
 public:
  typedef unsigned Condition;  // 0 never, 1 less, 2 equal, 3 lequal, 4 greater, 5 notequal, 6 gequal, 7 always
  typedef unsigned StencilOp;  // 0 zero, 1 keep, 2 replace, 3 incr, 4 decr, 5-6 none, 7 invert

  virtual void ScissorTestEnable() = 0;
  virtual void ScissorTestDisable() = 0;
  virtual void ScissorTestWindow(const AABR<int>& window) = 0;
  virtual void ScissorTestDepthRange(const Range<double>& range) = 0;
  virtual void ScissorTestVolume(const AABB<double>& volume) = 0;
  virtual void ScissorTestViewport() = 0;
  virtual void AlphaTestEnable() = 0;
  virtual void AlphaTestDisable() = 0;
  virtual void AlphaTestPassOn(Condition condition, float reference) = 0;
  virtual void StencilTestEnable() = 0;
  virtual void StencilTestDisable() = 0;
  virtual void StencilTestPassOn(Condition condition, unsigned reference, unsigned mask) = 0;
  virtual void StencilTestOperation(StencilOp fail, StencilOp depth_fail, StencilOp pass) = 0;
  virtual void StencilTestPassOn(bool face, Condition condition, unsigned reference, unsigned mask) = 0;
  virtual void StencilTestOperation(bool face, StencilOp fail, StencilOp depth_fail, StencilOp pass) = 0;
  virtual void SetDepthTest(bool enabled) = 0;
  virtual void DepthTestPassOn(Condition condition) = 0;
};

class IRasterizer {
 public:
  virtual void SetFaceCull(bool enabled) = 0;
  virtual void EnableFaceCull() = 0;
  virtual void DisableFaceCull() = 0;
  virtual void SetFrontFace(bool ccw) = 0;
  virtual void SetShadeModelFlat() = 0;
  virtual void SetShadeModelSmooth() = 0;
  virtual void SetFrontFill(bool fill) = 0;
  virtual void SetBackFill(bool fill) = 0;
  virtual void SetColorMask(unsigned r, unsigned g, unsigned b, unsigned a) = 0;
  virtual void SetStencilMask(unsigned mask) = 0;
  virtual void SetDepthMask(bool enabled) = 0;
  virtual void SetDepthRange(double near_value, double far_value) = 0;
  virtual void SetPointSize(float size) = 0;
  virtual void SetLineWidth(float width) = 0;
  virtual void SetPointSmoothing(bool enabled) = 0;
  virtual void SetLineSmoothing(bool enabled) = 0;
  virtual void SetLineStipple(unsigned factor, unsigned pattern) = 0;
  virtual void EnablePointSprites() = 0;
  virtual void DisablePointSprites() = 0;
  virtual void EnableDither() = 0;
  virtual void DisableDither() = 0;
};

class IViewport {
 public:
  virtual void SetWindow(const AABR<int>& window) = 0;
  virtual void SetWindow(const AABB<double>& box) = 0;
  virtual void SetClearColor(const Vector4<float>& colour) = 0;
  virtual void SetClearStencil(unsigned value) = 0;
  virtual void SetClearDepth(float value) = 0;
  virtual void Clear(bool colour, bool depth, bool stencil) = 0;
  virtual AABR<int> GetWindowRect() const = 0;
  virtual double GetAspectRatio() const = 0;
  virtual void ReadPixels(int format, int type, void* destination) = 0;
  virtual void ReadPixels(int x, int y, int width, int height, int format, int type, void* destination) = 0;
};

class IOcclusionQuery {
 public:
  virtual ~IOcclusionQuery() = default;
  virtual bool Begin() = 0;
  virtual bool End() = 0;
  virtual unsigned GetVisibleSampleCount(bool wait) = 0;
};

class IRenderBuffer {
 public:
  typedef unsigned RenderBufferFormat;
  virtual ~IRenderBuffer() = default;
  virtual void Setup(RenderBufferFormat format, int width, int height) = 0;
};

class IFrameBuffer {
 public:
  typedef unsigned AttachmentPoint;
  virtual ~IFrameBuffer() = default;
  virtual void AttachRenderBuffer(AttachmentPoint point, IRenderBuffer* buffer) = 0;
  virtual void AttachTexture(AttachmentPoint point, ITextureObject* texture) = 0;
};

class IFrameBufferMgr {
 public:
  virtual ~IFrameBufferMgr() = default;
  virtual IFrameBuffer* CreateFrameBuffer() = 0;
  virtual IRenderBuffer* CreateRenderBuffer() = 0;
  virtual void Bind(IFrameBuffer* buffer) = 0;
  virtual void Check() = 0;
};

class IPixelQuery {
 public:
  virtual ~IPixelQuery() = default;
  virtual unsigned Size() const = 0;
  virtual void QueryPixels(int x, int y, int width, int height, IFrameBuffer::AttachmentPoint point,
                           unsigned element_type) = 0;
  virtual void ReadPixels(void* destination) = 0;
};

class IShader : public IResource {
 public:
  using IResource::Setup;
  virtual void Setup(const qm::string& vertex, const qm::string& fragment) = 0;
  virtual unsigned GetVertexUniform(const qm::string& name) = 0;
  virtual unsigned GetFragmentUniform(const qm::string& name) = 0;
  virtual void SetVertexUniform(unsigned index, const Vector4<float>& value) = 0;
  virtual void SetVertexUniform(unsigned index, const Matrix44<float>& value) = 0;
  virtual void SetFragmentUniform(unsigned index, const Vector4<float>& value) = 0;
  virtual void SetFragmentUniform(unsigned index, const Matrix44<float>& value) = 0;
};
