#pragma once
// The device object over OpenGL ES 1.1 on the shell's current context. It
// registers itself as "component://framework/opengl".
#include <cstdint>

#include "framework/framework/opengl/device.caps.h"
#include "framework/framework/opengl/empty.objects.h"
#include "framework/framework/opengl/gl.state.h"
#include "framework/framework/opengl/texture.mgr.h"
#include "interfaces/framework/opengl.h"

namespace opengl {

class OpenGL : public IOpenGL {
 public:
  OpenGL();
  ~OpenGL() override;

  IResource* CreateInstance(const qm::string& type) override;
  void Bind(IWindow* window) override;
  void Sync(bool wait) override;
  void SetVSyncInterval(unsigned interval) override { m_vsync_interval = interval; }
  unsigned GetVSyncInterval() const override { return m_vsync_interval; }
  uint64_t GetDC() override { return m_device_context; }
  qm::string SaveScreenshot() override;
  void SwapBuffers() override;
  unsigned CheckForError() override { return 0; }
  unsigned GetVertexCount() const override { return m_vertex_count; }
  IDeviceCaps* GetDeviceCaps() const override { return const_cast<DeviceCaps*>(&m_device_caps); }
  IOcclusionQuery* CreateOcclusionQuery() override;
  IBufferObject* CreateBufferObject() override;
  IShader* CreateShader(const qm::string& vertex, const qm::string& fragment) override;
  IPixelQuery* CreatePixelQuery() override;
  void LoadMatrix(MatrixType type, const Matrix44<float>& matrix) override;
  void LoadIdentity(MatrixType type) override;
  void BindShader(IShader*) override {}
  void BindVertexArray(IBufferObject* buffer) override;
  void BindIndexArray(IBufferObject* buffer) override;
  void BindPixelSrc(IBufferObject*) override {}
  void BindPixelDst(IBufferObject*) override {}
  void BindAttribute(unsigned, const Vector4<float>&) override {}
  void BindAttribute(unsigned index, const Matrix44<float>& value) override;
  void BindAttribute(unsigned, IBufferObject*, unsigned, ElementType, bool, unsigned, unsigned) override {}
  void BindAttribute(unsigned, const void*, unsigned, ElementType, bool, unsigned, unsigned) override {}
  void BindVertexCoord(IBufferObject* buffer, unsigned size, ElementType type, unsigned stride,
                       unsigned offset) override;
  void BindVertexCoord(const void* data, unsigned size, ElementType type, unsigned stride, unsigned offset) override;
  void BindVertexColor(const Vector4<float>& colour) override;
  void BindVertexColor(IBufferObject* buffer, unsigned size, ElementType type, unsigned stride,
                       unsigned offset) override;
  void BindVertexColor(const void* data, unsigned size, ElementType type, unsigned stride, unsigned offset) override;
  void BindTexCoord(unsigned unit, IBufferObject* buffer, unsigned size, ElementType type, unsigned stride,
                    unsigned offset) override;
  void BindTexCoord(unsigned unit, const void* data, unsigned size, ElementType type, unsigned stride,
                    unsigned offset) override;
  void Render(PrimitiveType mode, unsigned count, unsigned first) override;
  void RenderIndexed(PrimitiveType mode, unsigned count) override;
  void RenderIndexed(PrimitiveType mode, const void* indices, unsigned count) override;
  void Render(PrimitiveType, const unsigned*, const unsigned*, unsigned) override {}
  // Called as a buffer is deleted: GL has unbound it, and a buffer made
  // later at the same address must be bound afresh, not taken as bound.
  // Every device alive forgets it.
  static void ForgetBuffer(const IBufferObject* buffer);

  // What a frame drew, counted at each draw call, for tests and benchmarks
  // that report a frame's cost. Main thread.
  struct DrawCounts {
    unsigned draw_calls = 0;
    unsigned triangles = 0;      // of triangle lists, strips and fans
    unsigned line_vertices = 0;  // of line lists, strips and loops
  };
  // The frame the last SwapBuffers ended.
  const DrawCounts& LastFrameCounts() const { return m_last_frame; }

  void SetupCtx(IWindow* window);
  static TextureX MakeLabelTexture();
  static void FreeLabelTexture(TextureX& texture);
  // Brackets a group of GL calls; does nothing on this platform.
  struct Check {};

  // The pending screenshot's full path, or empty.
  const qm::string& GetScreenshotPath() const { return m_screenshot_path; }

 private:
  Blend m_blend_state;
  FragmentTest m_fragment_state;
  Rasterizer m_rasterizer_state;
  Viewport m_viewport_state;
  FrameBufferMgr m_framebuffers;
  TextureMgr m_textures;

  qm::string m_screenshot_path;
  MatrixType m_matrix_mode = kModelView;
  unsigned m_vsync_interval = 1;
  DeviceCaps m_device_caps;
  unsigned m_vertex_count = 0;
  DrawCounts m_this_frame, m_last_frame;
  uint64_t m_device_context = 0;
  uint64_t m_render_context = 0;
  IBufferObject* m_vertex_buffer = nullptr;
  IBufferObject* m_index_buffer = nullptr;
  const unsigned char* m_client_vertex_base = nullptr;
  const unsigned char* m_client_index_base = nullptr;
};

// The profile a "graphics_profile" text asks for: its number truncated
// toward zero, negative values 0.
uint32_t RequestedProfile(const qm::string& text);

}  // namespace opengl
