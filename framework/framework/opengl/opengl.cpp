/*
 * Runs the renderer's device on OpenGL ES 1.1. The constructor points the device's public
 * interfaces at its own state objects. Bind then reads the device limits, settles the profile,
 * builds the three renderers and brings GL into line with the state cache, so it comes before
 * drawing. The array binders hand vertex data to GL, either from a buffer object or from client
 * memory, and the Render calls draw it and count it. SwapBuffers ends the frame: it writes a
 * pending screenshot, presents, and starts the counts again. The matrix mode and bound buffers are
 * remembered to skip repeated GL calls, so they have to match what GL really holds.
 */
#include "framework/framework/opengl/opengl.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/string/parser.h"
#include "framework/core/system/event.h"
#include "framework/core/system/main.thread.h"
#include "framework/core/system/memory.h"
#include "framework/framework/opengl/buffer.object.h"
#include "framework/framework/opengl/gl.calls.h"
#include "framework/framework/opengl/gl.tables.h"
#include "framework/framework/shell.services.h"
#include "framework/generic/truncate.h"
#include "framework/image/image.h"
#include "interfaces/framework/renderer.h"

namespace opengl {

namespace {

// The shell owns the context; this value only marks it as present.
constexpr uint64_t kContextMarker = 0xdeadbeef;

// Vertex pointers are a base (null with buffer objects) plus an offset, so
// the sum is made on integers: null plus an offset is no valid pointer.
const void* At(const void* base, unsigned offset) {
  return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + offset);
}

// Null, or a buffer of another class, gives name 0, which in GL means no buffer bound.
uint32_t NameOf(IBufferObject* buffer) {
  BufferObject* ours = dynamic_cast<BufferObject*>(buffer);
  return ours ? ours->GetName() : 0;
}

const unsigned char* ClientDataOf(IBufferObject* buffer) {
  BufferObject* ours = dynamic_cast<BufferObject*>(buffer);
  return ours ? ours->GetClientData() : nullptr;
}

// Enables one client array and points it at its data.
void PointArray(GLenum array, unsigned size, unsigned type, unsigned stride, const void* pointer) {
  // With buffer objects, the gl...Pointer calls record whichever buffer is bound to
  // GL_ARRAY_BUFFER at that moment, so callers bind first and point after. For texture coordinates
  // the client texture unit must also be chosen beforehand.
  glEnableClientState(array);
  const GLint components = static_cast<GLint>(size);
  const GLenum element = ElementType(type);
  const GLsizei step = static_cast<GLsizei>(stride);
  if (array == GL_VERTEX_ARRAY) glVertexPointer(components, element, step, pointer);
  if (array == GL_COLOR_ARRAY) glColorPointer(components, element, step, pointer);
  if (array == GL_TEXTURE_COORD_ARRAY) glTexCoordPointer(components, element, step, pointer);
}

// Every device alive, for ForgetBuffer (a buffer may outlive the device
// that bound it).
std::vector<OpenGL*>& Devices() {
  // A function's static is built on first use, so the list exists for the first device however
  // early that is made.
  static std::vector<OpenGL*> devices;
  return devices;
}

// The number is padded with zeros to five digits: 7 gives screenshots/scr00007.bmp. Even a
// ten-digit number fits the 48 bytes.
qm::string ScreenshotPath(unsigned number) {
  char name[48];
  std::snprintf(name, sizeof(name), "screenshots/scr%5.5u.bmp", number);
  return core::FileMgr::GetFullPath(name);
}

}  // namespace

uint32_t RequestedProfile(const qm::string& text) { return truncate_to<uint32_t>(core::Parser::ToNumber(text, 0.0)); }

OpenGL::OpenGL() {
  // These pointers lead into this very object, so a device must stay where it was built: a copy
  // would still point at the first one's state.
  m_framebuffer_mgr = &m_framebuffers;
  m_texture_mgr = &m_textures;
  m_viewport = &m_viewport_state;
  m_rasterizer = &m_rasterizer_state;
  m_fragment_test = &m_fragment_state;
  m_blend = &m_blend_state;
  m_label_textures = new LabelTextures(32, &MakeLabelTexture, &FreeLabelTexture);
  global::rscmgr->Add("component://framework/opengl", this);
  Devices().push_back(this);
}

OpenGL::~OpenGL() {
  std::vector<OpenGL*>& devices = Devices();
  // A destroyed device left in the list would be written to by the next ForgetBuffer.
  devices.erase(std::remove(devices.begin(), devices.end(), this), devices.end());
  delete m_renderer_sprite;
  delete m_renderer_generic;
  delete m_renderer_solid;
  // Member objects are destroyed after this body, so m_textures still exists while the label
  // textures are released.
  m_label_textures->for_each([](TextureX& texture) {
    if (texture) texture->Release();
  });
  delete m_label_textures;
}

// A label entry's texture, made once with the entry.
TextureX OpenGL::MakeLabelTexture() {
  // Static, so it reaches the device through global::gl. With no device or texture manager the
  // entry holds null, which is why the release paths test for it.
  return global::gl && global::gl->m_texture_mgr ? global::gl->m_texture_mgr->CreateTextureObject() : nullptr;
}

void OpenGL::FreeLabelTexture(TextureX& texture) {
  if (texture) texture->Free();
}

IResource* OpenGL::CreateInstance(const qm::string& type) {
  return type == "texture" ? m_textures.CreateTextureObject() : nullptr;
}

void OpenGL::SetupCtx(IWindow*) {
  m_device_context = 0;
  // Bind goes on only when this is not zero.
  m_render_context = kContextMarker;
}

void OpenGL::Bind(IWindow* window) {
  QM_ASSERT_MAIN_THREAD();
  if (!window) return;
  SetupCtx(window);
  debug::LogInfo("opengl", "Rendering context created.\n");
  debug::LogInfo("opengl", "Context handle = %x\n", static_cast<unsigned>(m_render_context));
  if (!m_render_context) return;
  m_device_caps.Init();
  // With no setting the text is "3.0", which asks for 3. The lower of the request and the device's
  // limit is kept.
  uint32_t requested = RequestedProfile(global::rscmgr->GetGlobal("graphics_profile", "3.0"));
  m_profile = requested < m_device_caps.m_max_profile ? requested : m_device_caps.m_max_profile;
  // Fixed-function GL has no shaders, so the profile stops at 1: asking for 3 on a device that
  // offers 2 still gives 1. The renderers' Create functions then choose fixed function, and
  // CreateShader returns null.
  if (m_profile > 1) m_profile = 1;
  m_textures.Setup();
  OcclusionQuery::Initialize();
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  // Sampling with no texture bound gives opaque black.
  const unsigned char black[4] = {0, 0, 0, 255};
  // Name 0 is GL's default texture, so the upload below gives that one an image. At 1 by 1 a
  // single level is already a whole mipmap chain, so the texture is complete even under GL's
  // default mipmapping filter.
  glBindTexture(GL_TEXTURE_2D, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
  m_rasterizer->EnableFaceCull();
  m_rasterizer->SetFrontFace(true);
  // Create reads the profile through global::gl, so this device must be set there and m_profile
  // settled before this point. A second Bind keeps the renderers it already has.
  if (!m_renderer_solid) m_renderer_solid = IRendererSolid::Create();
  if (!m_renderer_generic) m_renderer_generic = IRendererGeneric::Create();
  if (!m_renderer_sprite) m_renderer_sprite = IRendererSprite::Create();
  // GL starts with the depth test off while its cache says on: bring GL in
  // line with the three caches once, so skipped calls never leave GL wrong.
  const StateCache& cache = GetStateCache();
  cache.depth_test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
  cache.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
  glDepthMask(cache.depth_mask ? GL_TRUE : GL_FALSE);
  glClearColor(0, 0, 0, 1);
  // Clearing and presenting twice leaves both buffers of a double-buffered drawable black, so no
  // stale picture shows in the first frames.
  for (int i = 0; i < 2; ++i) {
    glClear(GL_COLOR_BUFFER_BIT);
    SwapBuffers();
  }
  // Published last, so listeners find the profile, renderers and GL state ready.
  global::event_mgr->Publish("OpenGL.OnBind");
}

void OpenGL::Sync(bool wait) {
  QM_ASSERT_MAIN_THREAD();
  // glFinish blocks until GL has carried out all earlier commands; glFlush only sends them on
  // their way.
  wait ? glFinish() : glFlush();
}

// Only chooses the path. The picture is taken by the next SwapBuffers, so the file does not exist
// yet when this returns.
qm::string OpenGL::SaveScreenshot() {
  QM_ASSERT_MAIN_THREAD();
  static unsigned next = 0;
  static bool looked = false;
  // The full path serves the search, the write and the answer alike, so the
  // working folder does not matter.
  m_screenshot_path = ScreenshotPath(next++);
  // Only the first call looks at the disk, to go past files already there; later calls just count
  // on. With 00000 and 00001 present, the first call answers 00002 and the next 00003. The counter
  // is static and so shared by all devices.
  if (!looked) {
    looked = true;
    while (core::FileMgr::Find(m_screenshot_path) != 0) m_screenshot_path = ScreenshotPath(next++);
  }
  return m_screenshot_path;
}

void OpenGL::SwapBuffers() {
  QM_ASSERT_MAIN_THREAD();
  // The pixels are read before presenting, because the back buffer's contents may be lost once it
  // has been swapped.
  if (!m_screenshot_path.empty()) {
    // The whole drawable, whatever widget set the viewport last.
    const int width = global::opengl_surf_size[0], height = global::opengl_surf_size[1];
    image::Image shot;
    if (width > 0 && height > 0 &&
        shot.Create(image::ImageInfo(width, height, 1, 3, 4, image::ImageInfo::kU8, image::ImageInfo::kRgb))) {
      // GL pads each row to a multiple of 4 bytes: 5 RGB pixels are 15 bytes and take up 16. The
      // image's rows must have the same stride.
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, shot.GetData());
      shot.Save(m_screenshot_path, false);
    }
    // Cleared even when no image could be made, so a failed request is dropped and not tried again
    // each frame.
    m_screenshot_path.clear();
  }
  iphoneSwapBuffers();
  m_vertex_count = 0;
  // The finished frame's counts are kept for LastFrameCounts before the running ones go back to
  // zero.
  m_last_frame = m_this_frame;
  m_this_frame = DrawCounts();
}

IOcclusionQuery* OpenGL::CreateOcclusionQuery() {
  QM_ASSERT_MAIN_THREAD();
  return new OcclusionQuery;
}
IBufferObject* OpenGL::CreateBufferObject() {
  QM_ASSERT_MAIN_THREAD();
  return new BufferObject;
}
IPixelQuery* OpenGL::CreatePixelQuery() {
  QM_ASSERT_MAIN_THREAD();
  return new PixelQuery;
}

IShader* OpenGL::CreateShader(const qm::string& vertex, const qm::string& fragment) {
  QM_ASSERT_MAIN_THREAD();
  if (m_profile <= 1) return nullptr;
  const qm::string name = "framework/opengl.shader://" + vertex + "?(" + fragment + ")";
  if (IResource* existing = global::rscmgr->GetExisting(name)) return static_cast<IShader*>(existing);
  Shader* shader = mem::make<Shader>();
  shader->Setup(vertex, fragment);
  global::rscmgr->Add(name, shader);
  return shader;
}

void OpenGL::LoadMatrix(MatrixType type, const Matrix44<float>& m) {
  QM_ASSERT_MAIN_THREAD();
  // m_matrix_mode starts as model-view, as GL itself does. Code that changes GL's matrix mode
  // directly must put it back, or this test skips a switch that is needed and the matrix lands on
  // the wrong stack.
  if (type != m_matrix_mode) {
    gl_calls.MatrixMode(MatrixStack(type));
    m_matrix_mode = type;
  }
  // Rows here, columns in GL.
  GLfloat columns[16];
  // GL reads the 16 values column by column, so m(0, 3) goes to columns[12].
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) columns[c * 4 + r] = m(r, c);
  glLoadMatrixf(columns);
}

void OpenGL::LoadIdentity(MatrixType type) {
  QM_ASSERT_MAIN_THREAD();
  if (type != m_matrix_mode) {
    gl_calls.MatrixMode(MatrixStack(type));
    m_matrix_mode = type;
  }
  glLoadIdentity();
}

void OpenGL::BindVertexArray(IBufferObject* buffer) {
  QM_ASSERT_MAIN_THREAD();
  // Without buffer objects a buffer is plain client memory: its address becomes the base that
  // later offsets are added to. With them the base stays null, and the same sum yields a bare
  // offset into the bound buffer.
  if (!UsesBufferObjects()) {
    m_client_vertex_base = ClientDataOf(buffer);
    return;
  }
  if (buffer == m_vertex_buffer) return;
  gl_calls.BindBuffer(GL_ARRAY_BUFFER, NameOf(buffer));
  m_vertex_buffer = buffer;
}

void OpenGL::BindIndexArray(IBufferObject* buffer) {
  QM_ASSERT_MAIN_THREAD();
  if (!UsesBufferObjects()) {
    m_client_index_base = ClientDataOf(buffer);
    return;
  }
  // The skip compares addresses only, which holds because ForgetBuffer clears the entry when a
  // buffer is deleted.
  if (buffer == m_index_buffer) return;
  gl_calls.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, NameOf(buffer));
  m_index_buffer = buffer;
}

void OpenGL::ForgetBuffer(const IBufferObject* buffer) {
  QM_ASSERT_MAIN_THREAD();
  // The pointer is compared but never followed, so this may be called while the buffer is being
  // destroyed. Null matches GL, which goes back to name 0 when a bound buffer is deleted.
  for (OpenGL* device : Devices()) {
    if (buffer == device->m_vertex_buffer) device->m_vertex_buffer = nullptr;
    if (buffer == device->m_index_buffer) device->m_index_buffer = nullptr;
  }
}

void OpenGL::BindAttribute(unsigned index, const Matrix44<float>& value) {
  QM_ASSERT_MAIN_THREAD();
  // A matrix takes four slots in a row: index 2 fills 2, 3, 4 and 5, so other attributes must keep
  // clear of them.
  for (int i = 0; i < 4; ++i) BindAttribute(index + i, value.row(i));
}

void OpenGL::BindVertexCoord(IBufferObject* buffer, unsigned size, ElementType type, unsigned stride, unsigned offset) {
  QM_ASSERT_MAIN_THREAD();
  // Size 0 means no array: it is switched off and the bound buffer is left alone.
  if (size == 0) return glDisableClientState(GL_VERTEX_ARRAY);
  BindVertexArray(buffer);
  PointArray(GL_VERTEX_ARRAY, size, type, stride, At(m_client_vertex_base, offset));
}

// GL keeps only the address, so the data must stay valid and in place until the draw calls that
// use it are made.
void OpenGL::BindVertexCoord(const void* data, unsigned size, ElementType type, unsigned stride, unsigned offset) {
  QM_ASSERT_MAIN_THREAD();
  if (size == 0) return glDisableClientState(GL_VERTEX_ARRAY);
  BindVertexArray(nullptr);  // the base is null once no array is bound
  PointArray(GL_VERTEX_ARRAY, size, type, stride, At(data, offset));
}

void OpenGL::BindVertexColor(const Vector4<float>& colour) {
  QM_ASSERT_MAIN_THREAD();
  // An enabled colour array would override the single colour set below.
  glDisableClientState(GL_COLOR_ARRAY);
  glColor4f(colour.x, colour.y, colour.z, colour.w);
}

void OpenGL::BindVertexColor(IBufferObject* buffer, unsigned size, ElementType type, unsigned stride, unsigned offset) {
  QM_ASSERT_MAIN_THREAD();
  BindVertexArray(buffer);
  // Here a null buffer, not size 0, switches the array off. The bind above has by then unbound the
  // vertex buffer too.
  if (!buffer) return glDisableClientState(GL_COLOR_ARRAY);
  PointArray(GL_COLOR_ARRAY, size, type, stride, At(m_client_vertex_base, offset));
}

void OpenGL::BindVertexColor(const void* data, unsigned size, ElementType type, unsigned stride, unsigned offset) {
  QM_ASSERT_MAIN_THREAD();
  BindVertexArray(nullptr);
  if (!data) return glDisableClientState(GL_COLOR_ARRAY);
  PointArray(GL_COLOR_ARRAY, size, type, stride, At(data, offset));
}

void OpenGL::BindTexCoord(unsigned unit, IBufferObject* buffer, unsigned size, ElementType type, unsigned stride,
                          unsigned offset) {
  QM_ASSERT_MAIN_THREAD();
  // Enabling, disabling and pointing a texture coordinate array all act on the client unit chosen
  // last, so this comes before even the early return.
  glClientActiveTexture(GL_TEXTURE0 + unit);
  if (size == 0) return glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  BindVertexArray(buffer);
  PointArray(GL_TEXTURE_COORD_ARRAY, size, type, stride, At(m_client_vertex_base, offset));
}

void OpenGL::BindTexCoord(unsigned unit, const void* data, unsigned size, ElementType type, unsigned stride,
                          unsigned offset) {
  QM_ASSERT_MAIN_THREAD();
  glClientActiveTexture(GL_TEXTURE0 + unit);
  if (size == 0) return glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  BindVertexArray(nullptr);
  PointArray(GL_TEXTURE_COORD_ARRAY, size, type, stride, At(data, offset));
}

namespace {

void Count(OpenGL::DrawCounts& counts, IOpenGL::PrimitiveType mode, unsigned count) {
  ++counts.draw_calls;
  if (mode == IOpenGL::kTriangles) counts.triangles += count / 3;
  // The test for 3 keeps the unsigned subtraction from wrapping: a strip of 5 vertices adds 3
  // triangles, while one of 1 vertex adds none. A list of 7 adds 2, as a left-over vertex draws
  // nothing.
  if ((mode == IOpenGL::kTriangleStrip || mode == IOpenGL::kTriangleFan) && count >= 3) counts.triangles += count - 2;
  if (mode == IOpenGL::kLines || mode == IOpenGL::kLineStrip || mode == 3) counts.line_vertices += count;
}

}  // namespace

void OpenGL::Render(PrimitiveType mode, unsigned count, unsigned first) {
  QM_ASSERT_MAIN_THREAD();
  glDrawArrays(PrimitiveMode(mode), static_cast<GLint>(first), static_cast<GLsizei>(count));
  m_vertex_count += count;
  Count(m_this_frame, mode, count);
}

// Indices are 16 bits wide, so a draw reaches vertices 0 to 65535. The totals count indices, so a
// vertex shared by two triangles counts twice.
void OpenGL::RenderIndexed(PrimitiveType mode, unsigned count) {
  QM_ASSERT_MAIN_THREAD();
  // Indices start at offset 0 of the bound index buffer (or its client copy).
  glDrawElements(PrimitiveMode(mode), static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, m_client_index_base);
  m_vertex_count += count;
  Count(m_this_frame, mode, count);
}

// With an index buffer bound, GL would take this address as an offset into it, so call
// BindIndexArray(nullptr) first.
void OpenGL::RenderIndexed(PrimitiveType mode, const void* indices, unsigned count) {
  QM_ASSERT_MAIN_THREAD();
  glDrawElements(PrimitiveMode(mode), static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, indices);
  m_vertex_count += count;
  Count(m_this_frame, mode, count);
}

}  // namespace opengl
