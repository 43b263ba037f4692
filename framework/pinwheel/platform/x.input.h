#pragma once
// The window's X events as the delegate's input: pointer buttons and motion
// become fingers (the delegate sends them to the globe, its toolbar or the
// screen shown; any button or wheel step on the about screen returns from
// it), key presses become keys by their X names, focus loss and unmapping
// end every touch, unmapping stops the timer and mapping starts one,
// exposure asks one frame.
// Pointer positions are mapped to view points: the picture keeps its size at
// the window's bottom left whatever size the window has (a window manager
// may ignore the fixed size asked for). Called on the main thread from the
// view's event handler.
#include "framework/pinwheel/platform/virtual.touches.h"

namespace platform {

class AppDelegate;

// The view point under window pixel (x, y) of a window `window_height`
// pixels high.
Point ViewPointOf(int x, int y, int window_height);

// `xevent` is an XEvent* (gl.view.egl.h's event handler hands it over).
void HandleXEvent(const void* xevent, AppDelegate* delegate);

}  // namespace platform
