// The view's second surface kind: an X11 window with an EGL window surface,
// for running frames on a desktop.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>
#include <string>

#include "framework/framework/window/gl.view.egl.h"
#include "framework/framework/window/gl.view.state.h"

namespace glview {

namespace {
// The connection that found the display reachable, kept for the window: a
// server that resets when its last client leaves would otherwise reset
// between the check and the window's own connection, and drop that one.
Display* g_x_checked = nullptr;
// At most one of g_x_checked and g_x_display is set at a time: creating the window moves the
// connection from the first to the second.
Display* g_x_display = nullptr;
Window g_x_window = 0;
Atom g_delete_atom = 0;
qmGLViewEventHandler g_handler = nullptr;
void* g_handler_user = nullptr;
}  // namespace

// Works with only the check's connection open, with a window, or with neither. The pointers are
// cleared on the way, so a second call does nothing.
void CloseWindow() {
  if (g_x_checked) XCloseDisplay(g_x_checked);
  g_x_checked = nullptr;
  if (!g_x_display) return;
  if (g_x_window) XDestroyWindow(g_x_display, g_x_window);
  XCloseDisplay(g_x_display);
  g_x_display = nullptr;
  g_x_window = 0;
}

}  // namespace glview

using namespace glview;

extern "C" int qmGLViewDisplayReachable(void) {
  // An open connection already answers the question, and opening another here would overwrite the
  // pointer to the first.
  if (g_x_display || g_x_checked) return 1;
  g_x_checked = XOpenDisplay(nullptr);
  return g_x_checked ? 1 : 0;
}

extern "C" int qmGLViewCreateWindow(int width, int height, const char* title) {
  if (g_view.display != EGL_NO_DISPLAY) {
    g_view.error = "the view exists already";
    return 0;
  }
  // Either size at or below zero replaces both: 800 by 0 becomes the default pair, not 800 by the
  // default height.
  if (width <= 0 || height <= 0) {
    width = QM_GL_VIEW_WIDTH;
    height = QM_GL_VIEW_HEIGHT;
  }
  g_view.error.clear();
  // Takes over the connection of the reachability check, if there is one. Clearing g_x_checked
  // below leaves it one owner, so CloseWindow closes it once.
  g_x_display = g_x_checked ? g_x_checked : XOpenDisplay(nullptr);
  g_x_checked = nullptr;
  if (!g_x_display) {
    g_view.error = "no X display (DISPLAY unset or unreachable)";
    return 0;
  }
  int screen = DefaultScreen(g_x_display);
  g_x_window =
      XCreateSimpleWindow(g_x_display, RootWindow(g_x_display, screen), 0, 0, unsigned(width), unsigned(height), 0,
                          BlackPixel(g_x_display, screen), BlackPixel(g_x_display, screen));
  XStoreName(g_x_display, g_x_window, title ? title : "Quillmoor");
  // A fixed size: the drawable is the shell's surface size.
  XSizeHints hints = {};
  hints.flags = PMinSize | PMaxSize;
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  XSetWMNormalHints(g_x_display, g_x_window, &hints);
  // With this protocol set, the window manager sends a message on close instead of cutting the
  // connection. qmGLViewProcessEvents looks for this atom.
  g_delete_atom = XInternAtom(g_x_display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(g_x_display, g_x_window, &g_delete_atom, 1);
  XSelectInput(g_x_display, g_x_window,
               ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | ExposureMask |
                   StructureNotifyMask | FocusChangeMask);
  XMapWindow(g_x_display, g_x_window);
  XFlush(g_x_display);

  const std::set<std::string> before = LoadedLibraries();
  // EGL talks over this same X connection, so the connection must outlive the EGL display.
  g_view.display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, g_x_display, nullptr);
  if (g_view.display == EGL_NO_DISPLAY || !eglInitialize(g_view.display, nullptr, nullptr)) {
    // The display did not initialize, so g_view goes back to having none before Fail tears the
    // rest down.
    g_view.display = EGL_NO_DISPLAY;
    return Fail("opening the X11 EGL display");
  }
  KeepLoadedSince(before);
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return Fail("eglBindAPI(EGL_OPENGL_ES_API)");
  EGLConfig config;
  if (!ChooseConfig(g_view.display, EGL_WINDOW_BIT, &config)) {
    return Fail("finding an ES 1 window config R8 G8 B8 A8 D24 S8");
  }
  // The platform call takes a pointer to the Window, where eglCreateWindowSurface takes its value.
  g_view.surface = eglCreatePlatformWindowSurface(g_view.display, config, &g_x_window, nullptr);
  if (g_view.surface == EGL_NO_SURFACE) return Fail("eglCreatePlatformWindowSurface");
  return MakeCurrent(config, width, height) ? 1 : 0;
}

// Returns 0 when the window is being closed or is gone, else 1. Without a window it returns 1, so
// an offscreen frame loop keeps running.
extern "C" int qmGLViewProcessEvents(void) {
  if (!g_x_display) return 1;
  // XNextEvent blocks on an empty queue, hence the XPending test before each read.
  while (XPending(g_x_display)) {
    XEvent event;
    XNextEvent(g_x_display, &event);
    // The handler sees each event first, the closing ones included.
    if (g_handler) g_handler(&event, g_handler_user);
    if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == g_delete_atom) return 0;
    if (event.type == DestroyNotify) return 0;
  }
  return 1;
}

extern "C" void qmGLViewSetEventHandler(qmGLViewEventHandler handler, void* user) {
  g_handler = handler;
  g_handler_user = user;
}

// For waiting on X input together with other descriptors; -1 without a window. Events that Xlib
// has already read no longer make it readable, so drain the queue before waiting.
extern "C" int qmGLViewConnectionFd(void) { return g_x_display ? ConnectionNumber(g_x_display) : -1; }
