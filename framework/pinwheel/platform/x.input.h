#pragma once
// The window's X events as the delegate's input: pointer buttons and motion
// become fingers (on the globe) or a touch on the about screen, key presses
// become keys by their X names, focus loss and unmapping end every touch,
// unmapping stops the timer and mapping starts one, exposure asks one frame.
// Called on the main thread from the view's event handler.
namespace platform {

class AppDelegate;

// `xevent` is an XEvent* (gl.view.egl.h's event handler hands it over).
void HandleXEvent(const void* xevent, AppDelegate* delegate);

}  // namespace platform
