// The offscreen context over EGL: Mesa's surfaceless platform when it is
// there, else the default display; a small pbuffer when the config has one.
#include "framework/generic/test/egl.context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace test {

namespace {

// Returns a display that is already initialized, or EGL_NO_DISPLAY when neither way works.
EGLDisplay OpenDisplay() {
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  // A non-null entry point does not prove that the platform is supported, so the display and
  // eglInitialize are checked as well before the default display is tried.
  if (get_platform_display) {
    EGLDisplay d = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
  }
  EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
  return EGL_NO_DISPLAY;
}

}  // namespace

bool GlesContext::Create(std::string* error) {
  EGLDisplay display = OpenDisplay();
  if (display == EGL_NO_DISPLAY) {
    *error = "no EGL display";
    return false;
  }
  // Stored before the steps that can still fail, so that the destructor terminates the display
  // after a partial Create; m_context and m_surface are likewise set as soon as they exist.
  m_display = display;
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    *error = "eglBindAPI failed";
    return false;
  }
  // The default surface type asks for windows, which an offscreen display lacks.
  const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE, EGL_DONT_CARE, EGL_NONE};
  EGLConfig config;
  EGLint count = 0;
  // eglChooseConfig also succeeds when nothing matches, and then reports a count of 0.
  if (!eglChooseConfig(display, config_attribs, &config, 1, &count) || count < 1) {
    *error = "no OpenGL ES 1 config";
    return false;
  }
  const EGLint context_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attribs);
  if (context == EGL_NO_CONTEXT) {
    *error = "eglCreateContext failed";
    return false;
  }
  m_context = context;
  EGLint surface_type = 0;
  eglGetConfigAttrib(display, config, EGL_SURFACE_TYPE, &surface_type);
  // Without pbuffer support the context is made current with no surface, which works only where
  // the driver allows surfaceless contexts; otherwise eglMakeCurrent reports the failure.
  EGLSurface surface = EGL_NO_SURFACE;
  if (surface_type & EGL_PBUFFER_BIT) {
    const EGLint pbuffer_attribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, pbuffer_attribs);
  }
  m_surface = surface;
  if (!eglMakeCurrent(display, surface, surface, context)) {
    *error = "eglMakeCurrent failed";
    return false;
  }
  return true;
}

GlesContext::~GlesContext() {
  if (!m_display) return;
  // EGL puts off destroying a context or surface that is still current, so both are released
  // first.
  eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (m_surface) eglDestroySurface(m_display, m_surface);
  if (m_context) eglDestroyContext(m_display, m_context);
  eglTerminate(m_display);
  eglReleaseThread();
}

}  // namespace test
