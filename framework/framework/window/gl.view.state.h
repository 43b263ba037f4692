#pragma once
// The one OpenGL view, shared by its offscreen
// (pbuffer) and its window (X11) surface kinds.
#include <EGL/egl.h>

#include <set>
#include <string>

#include "framework/framework/window/gl.view.egl.h"

namespace glview {

struct View {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  qmGLViewCapture capture = nullptr;
  void* capture_user = nullptr;
  bool offscreen = false;  // the surface is a pbuffer
  std::string error;
};
extern View g_view;

// Records the failed step with EGL's error, tears the view down, false.
bool Fail(const char* step);
bool ChooseConfig(EGLDisplay display, EGLint surface_bit, EGLConfig* chosen);
// Creates the ES 1.1 context, makes it current on g_view.surface and
// publishes the drawable's size.
bool MakeCurrent(EGLConfig config, int width, int height);
// Closes the X11 window and display, if any (gl.view.x11.cpp).
void CloseWindow();
// The paths of the libraries loaded in the process, and those loaded since
// `before` kept loaded until it exits: the driver opening a display loads
// (gl.view.driver.cpp). Main thread.
std::set<std::string> LoadedLibraries();
void KeepLoadedSince(const std::set<std::string>& before);

}  // namespace glview
