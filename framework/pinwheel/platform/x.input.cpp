#include "framework/pinwheel/platform/x.input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "framework/pinwheel/platform/app.delegate.h"

namespace platform {

void HandleXEvent(const void* xevent, AppDelegate* delegate) {
  const XEvent& e = *static_cast<const XEvent*>(xevent);
  const bool globe = delegate->VisibleView() == kGlobeView;
  switch (e.type) {
    case ButtonPress:
      if (globe) {
        delegate->Mouse().Press(int(e.xbutton.button), e.xbutton.x, e.xbutton.y, e.xbutton.time / 1000.0,
                                (e.xbutton.state & ControlMask) != 0);
      } else if (delegate->VisibleView() == kAboutView) {
        delegate->Key("button");
      }
      break;
    case ButtonRelease:
      if (globe) delegate->Mouse().Release(int(e.xbutton.button), e.xbutton.x, e.xbutton.y);
      break;
    case MotionNotify:
      if (globe) delegate->Mouse().Motion(e.xmotion.x, e.xmotion.y, (e.xmotion.state & (Button1Mask | Button3Mask)) != 0);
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
