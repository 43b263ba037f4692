/*
 * Sets up a GL device object over an offscreen view for the tests and reads GL's pixels and errors
 * back for them. SetUp makes the view, then the device, and publishes it in global::gl; binding is
 * a separate step. To count calls, the opengl::gl_calls table is swapped for functions that record
 * into the living counter and pass on to the saved entries.
 */
#include "framework/framework/test/gl.device.fixture.h"

#include <algorithm>
#include <cstdio>

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/framework/font/font.mgr.h"
#include "framework/framework/opengl/gl.calls.h"
#include "framework/framework/window/gl.view.egl.h"

namespace gltest {

void GlDevice::SetUp() {
  ASSERT_EQ(qmGLViewCreate(kWidth, kHeight), 1) << qmGLViewError();
  gl = mem::make<opengl::OpenGL>();
  global::gl = gl;
}

void GlDevice::BindDevice() {
  // Binding only tests the window for null until the window lands.
  static char stand_in_window;
  gl->Bind(reinterpret_cast<IWindow*>(&stand_in_window));
}

std::vector<int> GlDevice::PixelAt(int x, int y) {
  // Zeroed, so a read that GL refuses gives 0, 0, 0, 0 and not stray bytes.
  unsigned char p[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2], p[3]};
}

IOpenGL* BindDeviceToView() {
  opengl::OpenGL* device = mem::make<opengl::OpenGL>();
  global::gl = device;
  static char stand_in_window;
  device->Bind(reinterpret_cast<IWindow*>(&stand_in_window));
  return device;
}

void StartFonts() { font::FontMgr::Initialize(); }

std::string DrainGlErrors() {
  std::string errors;
  // GL keeps at most one flag per kind of error; the bound guards a lost context.
  for (int i = 0; i < 16; ++i) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) break;
    char text[16];
    std::snprintf(text, sizeof(text), "%s0x%04X", errors.empty() ? "" : " ", error);
    errors += text;
  }
  return errors;
}

namespace {
GlCallCounter* g_counter = nullptr;
opengl::GlCalls g_real;
}  // namespace

struct Counting {
  static void Enable(GLenum cap) {
    g_counter->m_enables.push_back(cap);
    g_real.Enable(cap);
  }
  static void Disable(GLenum cap) {
    g_counter->m_disables.push_back(cap);
    g_real.Disable(cap);
  }
  static void DepthMask(GLboolean flag) {
    ++g_counter->m_depth_masks;
    g_real.DepthMask(flag);
  }
  static void BindBuffer(GLenum target, GLuint buffer) {
    g_counter->m_bind_targets.push_back(target);
    g_real.BindBuffer(target, buffer);
  }
  static void MatrixMode(GLenum mode) {
    ++g_counter->m_matrix_modes;
    g_real.MatrixMode(mode);
  }
};

GlCallCounter::GlCallCounter() {
  // The real entries are saved before the table is replaced, since the counting functions forward
  // to them. Only one counter may live at a time: a second would save the first one's functions as
  // the real ones, and they would call themselves without end.
  g_real = opengl::gl_calls;
  g_counter = this;
  opengl::gl_calls = {Counting::Enable, Counting::Disable, Counting::DepthMask, Counting::BindBuffer,
                      Counting::MatrixMode};
}

GlCallCounter::~GlCallCounter() {
  // The table goes back first, so no routed call can reach a counting function once g_counter is
  // null.
  opengl::gl_calls = g_real;
  g_counter = nullptr;
}

int GlCallCounter::enables(GLenum cap) const {
  return static_cast<int>(std::count(m_enables.begin(), m_enables.end(), cap));
}
int GlCallCounter::disables(GLenum cap) const {
  return static_cast<int>(std::count(m_disables.begin(), m_disables.end(), cap));
}
int GlCallCounter::bind_buffers(GLenum target) const {
  return static_cast<int>(std::count(m_bind_targets.begin(), m_bind_targets.end(), target));
}

}  // namespace gltest
