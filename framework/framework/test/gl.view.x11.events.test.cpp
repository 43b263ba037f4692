// The view's X11 window hands its input and structure events to the handler
// the platform sets, and its connection can be waited on with poll(). Run
// under a virtual X server (Xvfb); events come from a second client
// through XSendEvent, which reaches only clients that selected them.
// gtest first: Xlib's macros (None, Bool) would bend its templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <poll.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "framework/framework/window/gl.view.egl.h"

namespace {

std::vector<std::string> g_seen;

void Record(const void* xevent, void*) {
  const XEvent& e = *static_cast<const XEvent*>(xevent);
  switch (e.type) {
    case ButtonPress:
      g_seen.push_back("press " + std::to_string(e.xbutton.button) + " " + std::to_string(e.xbutton.x) + "," +
                       std::to_string(e.xbutton.y));
      break;
    case ButtonRelease: g_seen.push_back("release " + std::to_string(e.xbutton.button)); break;
    case MotionNotify: g_seen.push_back("motion " + std::to_string(e.xmotion.x) + "," + std::to_string(e.xmotion.y)); break;
    case KeyPress: g_seen.push_back("key"); break;
    case Expose: g_seen.push_back(e.xany.send_event ? "expose sent" : "expose"); break;
    case FocusOut: g_seen.push_back("focus out"); break;
    case MapNotify: g_seen.push_back("map"); break;
    case UnmapNotify: g_seen.push_back("unmap"); break;
    default: break;
  }
}

// Waits on the view's connection until `what` was seen (or 30 s passed,
// which only a lost event takes); false once the window was closed.
bool PumpUntilSeen(const std::string& what) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (!qmGLViewProcessEvents()) return false;
    for (const std::string& s : g_seen)
      if (s == what) return true;
    pollfd fd = {qmGLViewConnectionFd(), POLLIN, 0};
    poll(&fd, 1, 100);
  }
  return true;
}

Window FindWindow(Display* d, const char* title) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name) {
      if (std::strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

void Send(Display* d, Window w, long mask, XEvent e) {
  e.xany.window = w;
  e.xany.display = d;
  ASSERT_NE(XSendEvent(d, w, False, mask, &e), 0);
}

TEST(GLViewWindow, InputAndStructureEventsReachTheHandlerAndTheConnectionPolls) {
  EXPECT_EQ(qmGLViewConnectionFd(), -1);
  ASSERT_TRUE(qmGLViewCreateWindow(0, 0, "events under test")) << qmGLViewError();
  ASSERT_GE(qmGLViewConnectionFd(), 0);
  EXPECT_EQ(qmGLViewKeepsFrames(), 0) << "a window's back buffer is undefined after its swap";
  qmGLViewSetEventHandler(Record, nullptr);
  // Mapped, the window is exposed for its first paint.
  ASSERT_TRUE(PumpUntilSeen("expose"));
  EXPECT_EQ(g_seen.front(), "map");
  g_seen.clear();

  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const Window w = FindWindow(other, "events under test");
  ASSERT_NE(w, 0u);
  XEvent e = {};
  e.type = ButtonPress;
  e.xbutton.button = 1, e.xbutton.x = 100, e.xbutton.y = 200;
  Send(other, w, ButtonPressMask, e);
  e = {};
  e.type = MotionNotify;
  e.xmotion.x = 110, e.xmotion.y = 190;
  Send(other, w, PointerMotionMask, e);
  e = {};
  e.type = ButtonRelease;
  e.xbutton.button = 1;
  Send(other, w, ButtonReleaseMask, e);
  e = {};
  e.type = KeyPress;
  Send(other, w, KeyPressMask, e);
  e = {};
  e.type = Expose;
  Send(other, w, ExposureMask, e);
  e = {};
  e.type = FocusOut;
  Send(other, w, FocusChangeMask, e);
  XUnmapWindow(other, w);
  XFlush(other);
  ASSERT_TRUE(PumpUntilSeen("unmap"));
  EXPECT_EQ(g_seen, (std::vector<std::string>{"press 1 100,200", "motion 110,190", "release 1", "key", "expose sent",
                                              "focus out", "unmap"}));

  // Cleared, the handler sees nothing more; the close still ends the loop.
  qmGLViewSetEventHandler(nullptr, nullptr);
  g_seen.clear();
  XMapWindow(other, w);
  e = {};
  e.type = ClientMessage;
  e.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(other, "WM_DELETE_WINDOW", False));
  Send(other, w, NoEventMask, e);
  XFlush(other);
  EXPECT_FALSE(PumpUntilSeen("never"));
  EXPECT_TRUE(g_seen.empty());
  XCloseDisplay(other);
  qmGLViewDestroy();
  EXPECT_EQ(qmGLViewConnectionFd(), -1);
}

}  // namespace
