#pragma once
// The device object through which all drawing goes (OpenGL ES 1.1, fixed
// function): matrices, vertex arrays, draw calls, buffer and query creation,
// presentation, and, as public data, the state objects every renderer uses.
// The system keeps it in global::gl; the opengl component owns it from its
// start to its shutdown. Main thread only, with the context current.
//
// Ownership of what it makes: CreateOcclusionQuery, CreateBufferObject and
// CreatePixelQuery hand the caller a new object that the caller deletes
// (plain delete, while the device lives). CreateShader hands out a resource
// shared by name through the resource manager, or null under the
// fixed-function profile; the caller does not delete it. The state objects
// and renderers below belong to the device.
#include <cstdint>

#include "framework/generic/containers.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"
#include "interfaces/framework/label.cache.h"
#include "interfaces/framework/opengl.objects.h"
#include "interfaces/resource.h"

class IWindow;
class ITextureMgr;  // interfaces/framework/texture.h
class IRendererSolid;
class IRendererGeneric;
class IRendererSprite;

// What the GL driver offers; filled when the device is bound.
class IDeviceCaps {
 public:
  virtual void Init() = 0;
  virtual bool ExtensionSupported(const qm::string& name) const = 0;
  virtual bool ExtensionSupported(const char* name) const = 0;

  bool m_point_sprite = false;
  bool m_occlusion_query = false;
  bool m_packed_depth_stencil = false;
  bool m_s3tc = false;
  bool m_pvrtc = false;
  bool m_texture_env_combine = false;
  bool m_multitexture = false;
  bool m_cube_map = false;
  bool m_vertex_buffer_object = false;
  bool m_stencil = false;
  bool m_anisotropic = false;
  uint32_t m_max_profile = 0;
};

class IOpenGL : public IResource {
 public:
  // 0 points, 1 lines, 2 line strip, 3 line loop, 4 triangles, 5 triangle
  // strip, 6 triangle fan, 7 none.
  typedef unsigned PrimitiveType;
  // 0 byte, 1 unsigned byte, 2 short, 3 unsigned short, 4-5 none, 6 float, 7 none.
  typedef unsigned ElementType;
  static constexpr PrimitiveType kPoints = 0, kLines = 1, kLineStrip = 2, kTriangles = 4, kTriangleStrip = 5,
                                 kTriangleFan = 6;
  static constexpr ElementType kUnsignedByte = 1, kUnsignedShort = 3, kFloat = 6;
  enum MatrixType { kModelView = 0, kProjection = 1, kTexture = 2 };

  using IResource::Setup;

  virtual void Bind(IWindow* window) = 0;
  virtual void Sync(bool wait) = 0;
  virtual void SetVSyncInterval(unsigned interval) = 0;
  virtual unsigned GetVSyncInterval() const = 0;
  virtual uint64_t GetDC() = 0;
  virtual qm::string SaveScreenshot() = 0;
  virtual void SwapBuffers() = 0;
  virtual unsigned CheckForError() = 0;
  virtual unsigned GetVertexCount() const = 0;
  virtual IDeviceCaps* GetDeviceCaps() const = 0;
  virtual IOcclusionQuery* CreateOcclusionQuery() = 0;
  virtual IBufferObject* CreateBufferObject() = 0;
  virtual IShader* CreateShader(const qm::string& vertex, const qm::string& fragment) = 0;
  virtual IPixelQuery* CreatePixelQuery() = 0;
  virtual void LoadMatrix(MatrixType type, const Matrix44<float>& matrix) = 0;
  virtual void LoadIdentity(MatrixType type) = 0;
  virtual void BindShader(IShader* shader) = 0;
  virtual void BindVertexArray(IBufferObject* buffer) = 0;
  virtual void BindIndexArray(IBufferObject* buffer) = 0;
  virtual void BindPixelSrc(IBufferObject* buffer) = 0;
  virtual void BindPixelDst(IBufferObject* buffer) = 0;
  virtual void BindAttribute(unsigned index, const Vector4<float>& value) = 0;
  virtual void BindAttribute(unsigned index, const Matrix44<float>& value) = 0;
  virtual void BindAttribute(unsigned index, IBufferObject* buffer, unsigned size, ElementType type, bool normalized,
                             unsigned stride, unsigned offset) = 0;
  virtual void BindAttribute(unsigned index, const void* data, unsigned size, ElementType type, bool normalized,
                             unsigned stride, unsigned offset) = 0;
  virtual void BindVertexCoord(IBufferObject* buffer, unsigned size, ElementType type, unsigned stride,
                               unsigned offset) = 0;
  virtual void BindVertexCoord(const void* data, unsigned size, ElementType type, unsigned stride, unsigned offset) = 0;
  virtual void BindVertexColor(const Vector4<float>& colour) = 0;
  virtual void BindVertexColor(IBufferObject* buffer, unsigned size, ElementType type, unsigned stride,
                               unsigned offset) = 0;
  virtual void BindVertexColor(const void* data, unsigned size, ElementType type, unsigned stride, unsigned offset) = 0;
  virtual void BindTexCoord(unsigned unit, IBufferObject* buffer, unsigned size, ElementType type, unsigned stride,
                            unsigned offset) = 0;
  virtual void BindTexCoord(unsigned unit, const void* data, unsigned size, ElementType type, unsigned stride,
                            unsigned offset) = 0;
  virtual void Render(PrimitiveType mode, unsigned count, unsigned first) = 0;
  virtual void RenderIndexed(PrimitiveType mode, unsigned count) = 0;
  virtual void RenderIndexed(PrimitiveType mode, const void* indices, unsigned count) = 0;
  virtual void Render(PrimitiveType mode, const unsigned* first, const unsigned* counts, unsigned length) = 0;

  uint32_t m_profile = 0;  // at most 1 once bound: fixed-function renderers only
  IFrameBufferMgr* m_framebuffer_mgr = nullptr;
  ITextureMgr* m_texture_mgr = nullptr;  // arrives with the texture manager
  IViewport* m_viewport = nullptr;
  IRasterizer* m_rasterizer = nullptr;
  IFragmentTest* m_fragment_test = nullptr;
  IBlend* m_blend = nullptr;
  IRendererSolid* m_renderer_solid = nullptr;
  IRendererGeneric* m_renderer_generic = nullptr;
  IRendererSprite* m_renderer_sprite = nullptr;
  LabelTextures* m_label_textures = nullptr;  // 32 entries, shared by every font
};
