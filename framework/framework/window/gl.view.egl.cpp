// The offscreen OpenGL view over EGL. Mesa's surfaceless platform needs no
// display server; eglGetDisplay with EGL_PLATFORM=surfaceless is the fallback
// for EGL libraries without eglGetPlatformDisplay. The config is chosen by
// exact attributes: the ones EGL lists first are 5/6/5 without depth.
#include "framework/framework/window/gl.view.egl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "framework/core/global.h"
#include "framework/framework/window/gl.view.state.h"

namespace glview {

View g_view;

bool Fail(const char* step) {
  char text[160];
  std::snprintf(text, sizeof(text), "%s failed (EGL error 0x%04x)", step, static_cast<unsigned>(eglGetError()));
  g_view.error = text;
  qmGLViewDestroy();
  return false;
}

bool MakeCurrent(EGLConfig config, int width, int height) {
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
  g_view.context = eglCreateContext(g_view.display, config, EGL_NO_CONTEXT, context_attributes);
  if (g_view.context == EGL_NO_CONTEXT) return Fail("eglCreateContext (ES 1.1)");
  if (!eglMakeCurrent(g_view.display, g_view.surface, g_view.surface, g_view.context)) {
    return Fail("eglMakeCurrent");
  }
  global::opengl_surf_size[0] = width;
  global::opengl_surf_size[1] = height;
  global::opengl_context = g_view.context;
  return true;
}

// The first ES 1 config of the surface kind with exactly R8 G8 B8 A8, depth
// 24, stencil 8.
bool ChooseConfig(EGLDisplay display, EGLint surface_bit, EGLConfig* chosen) {
  const EGLint wanted[] = {EGL_RENDERABLE_TYPE,
                           EGL_OPENGL_ES_BIT,
                           EGL_SURFACE_TYPE,
                           surface_bit,
                           EGL_RED_SIZE,
                           8,
                           EGL_GREEN_SIZE,
                           8,
                           EGL_BLUE_SIZE,
                           8,
                           EGL_ALPHA_SIZE,
                           8,
                           EGL_DEPTH_SIZE,
                           24,
                           EGL_STENCIL_SIZE,
                           8,
                           EGL_NONE};
  EGLint count = 0;
  if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count < 1) return false;
  std::vector<EGLConfig> configs(static_cast<size_t>(count));
  if (!eglChooseConfig(display, wanted, configs.data(), count, &count)) return false;
  const EGLint exact[][2] = {{EGL_RED_SIZE, 8},   {EGL_GREEN_SIZE, 8},  {EGL_BLUE_SIZE, 8},
                             {EGL_ALPHA_SIZE, 8}, {EGL_DEPTH_SIZE, 24}, {EGL_STENCIL_SIZE, 8}};
  for (EGLint i = 0; i < count; ++i) {
    bool match = true;
    for (const auto& attribute : exact) {
      EGLint value = -1;
      if (!eglGetConfigAttrib(display, configs[static_cast<size_t>(i)], attribute[0], &value) ||
          value != attribute[1]) {
        match = false;
        break;
      }
    }
    if (match) {
      *chosen = configs[static_cast<size_t>(i)];
      return true;
    }
  }
  return false;
}

}  // namespace glview

using namespace glview;

namespace {

EGLDisplay OpenDisplay() {
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
  setenv("EGL_PLATFORM", "surfaceless", 0);
  display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
  return EGL_NO_DISPLAY;
}

}  // namespace

extern "C" int qmGLViewCreate(int width, int height) {
  if (g_view.display != EGL_NO_DISPLAY) {
    g_view.error = "the view exists already";
    return 0;
  }
  if (width <= 0 || height <= 0) {
    width = QM_GL_VIEW_WIDTH;
    height = QM_GL_VIEW_HEIGHT;
  }
  g_view.error.clear();
  const std::set<std::string> before = LoadedLibraries();
  g_view.display = OpenDisplay();
  if (g_view.display == EGL_NO_DISPLAY) return Fail("opening the surfaceless EGL display");
  KeepLoadedSince(before);
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return Fail("eglBindAPI(EGL_OPENGL_ES_API)");
  EGLConfig config;
  if (!ChooseConfig(g_view.display, EGL_PBUFFER_BIT, &config)) {
    return Fail("finding an ES 1 pbuffer config R8 G8 B8 A8 D24 S8");
  }
  const EGLint surface_attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  g_view.surface = eglCreatePbufferSurface(g_view.display, config, surface_attributes);
  if (g_view.surface == EGL_NO_SURFACE) return Fail("eglCreatePbufferSurface");
  if (!MakeCurrent(config, width, height)) return 0;
  g_view.offscreen = true;
  return 1;
}

extern "C" const char* qmGLViewError(void) { return g_view.error.c_str(); }

extern "C" void qmGLViewDestroy(void) {
  if (g_view.display != EGL_NO_DISPLAY) {
    eglMakeCurrent(g_view.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (g_view.surface != EGL_NO_SURFACE) eglDestroySurface(g_view.display, g_view.surface);
    if (g_view.context != EGL_NO_CONTEXT) eglDestroyContext(g_view.display, g_view.context);
    eglTerminate(g_view.display);
    eglReleaseThread();
  }
  CloseWindow();
  g_view.display = EGL_NO_DISPLAY;
  g_view.context = EGL_NO_CONTEXT;
  g_view.surface = EGL_NO_SURFACE;
  g_view.offscreen = false;
  global::opengl_context = nullptr;
  global::opengl_surf_size[0] = global::opengl_surf_size[1] = 0;
}

extern "C" void qmGLViewSetCapture(qmGLViewCapture capture, void* user) {
  g_view.capture = capture;
  g_view.capture_user = user;
}

extern "C" int qmGLViewKeepsFrames(void) { return g_view.surface != EGL_NO_SURFACE && g_view.offscreen ? 1 : 0; }

extern "C" void iphoneSwapBuffers(void) {
  if (g_view.surface == EGL_NO_SURFACE) return;
  // The frame is whole now; after a window's swap its back buffer is undefined.
  if (g_view.capture) g_view.capture(g_view.capture_user);
  // A pbuffer has nothing to present, and its swap does not hand the frame
  // to the device: finished here, the frame is drawn now, as a window's is
  // when it is shown. Only flushed, frames could queue behind each other in
  // the rasteriser, each holding all it binned until it is drawn.
  if (g_view.offscreen) glFinish();
  eglSwapBuffers(g_view.display, g_view.surface);
}

extern "C" int qmGLViewReadPixels(unsigned char* rgba) {
  if (g_view.surface == EGL_NO_SURFACE || !rgba) return 0;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const int width = global::opengl_surf_size[0], height = global::opengl_surf_size[1];
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  if (glGetError() != GL_NO_ERROR) return 0;
  // The window shows the frame opaque, whatever alpha blending left in the
  // buffer: so is the picture taken of it, or an image viewer would show its
  // own background through the translucent toolbar and labels.
  for (size_t i = 3, n = size_t(width) * size_t(height) * 4; i < n; i += 4) rgba[i] = 255;
  return 1;
}

extern "C" void qmGLViewSize(int* width, int* height) {
  if (width) *width = global::opengl_surf_size[0];
  if (height) *height = global::opengl_surf_size[1];
}
