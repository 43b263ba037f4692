#include "framework/pinwheel/platform/x.input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "framework/pinwheel/platform/app.delegate.h"
#include "framework/pinwheel/platform/view.size.h"

namespace platform {

namespace {
// The window's height as last configured. The picture keeps its size and
// lies at the window's bottom left (GL's origin) when a window manager
// gives the window another size than it asked for; the pointer is read
// from the top left.
int g_window_height = int(kViewHeight);
}  // namespace

Point ViewPointOf(int x, int y, int window_height) { return {double(x), double(y - (window_height - int(kViewHeight)))}; }

void HandleXEvent(const void* xevent, AppDelegate* delegate) {
  const XEvent& e = *static_cast<const XEvent*>(xevent);
  switch (e.type) {
    case ButtonPress: {
      // Every button and the wheel return from the about screen, though
      // only the left one is a single finger there.
      if (delegate->VisibleView() == kAboutView) {
        delegate->About().AnyInput();
        break;
      }
      // Wherever it lands, the delegate sends the finger to what lies under
      // it: the globe, its toolbar or the screen shown.
      const Point p = ViewPointOf(e.xbutton.x, e.xbutton.y, g_window_height);
      delegate->Mouse().Press(int(e.xbutton.button), p.x, p.y, e.xbutton.time / 1000.0,
                              (e.xbutton.state & ControlMask) != 0);
      break;
    }
    case ButtonRelease: {
      const Point p = ViewPointOf(e.xbutton.x, e.xbutton.y, g_window_height);
      delegate->Mouse().Release(int(e.xbutton.button), p.x, p.y);
      break;
    }
    case MotionNotify: {
      const Point p = ViewPointOf(e.xmotion.x, e.xmotion.y, g_window_height);
      delegate->Mouse().Motion(p.x, p.y, (e.xmotion.state & (Button1Mask | Button3Mask)) != 0);
      break;
    }
    case ConfigureNotify:
      g_window_height = e.xconfigure.height;
      break;
    case KeyPress: {
      XKeyEvent key = e.xkey;
      const char* name = XKeysymToString(XLookupKeysym(&key, 0));
      if (name) delegate->Key(name);
      break;
    }
    case FocusOut:
      delegate->Mouse().Lost();
      break;
    case UnmapNotify:
      delegate->Mouse().Lost();
      delegate->ResignActive();
      break;
    case MapNotify:
      delegate->BecomeActive();
      delegate->RequestRepaint();
      break;
    case Expose:
      delegate->RequestRepaint();
      break;
    default:
      break;
  }
}

}  // namespace platform
