#pragma once
// The application's start and frame tick without a window system: the
// engine's steps in the delegate's order over the offscreen view, and the
// shell's 0.04 s tick on the settable clock. Main thread. The program's app
// mode, its tests and benchmarks share them.
#include <string>

#include "framework/pinwheel/shell/quillmoor.engine.h"

namespace shell {

constexpr double kTickSeconds = 0.04;

// After the engine's construction: Init, the rectangles, the offscreen view
// (frames kept for qmGlobeWritePng), the window, OpenGL, the client module,
// the root widget and the camera; then the non-continuous run mode. False
// with the reason when the view cannot be made.
bool StartHeadless(QuillmoorEngine& engine, std::string& error);
// On the settable clock a frame that would only wait for tiles waits for one
// to arrive first (up to a second), so runs repeat frame for frame instead
// of drawing the same picture again. Nothing waits while the controller
// wants a frame. Call without the object model's lock.
void AwaitTilesIfOnlyThemWanted(QuillmoorEngine& engine);
// One tick: the clock moves on, "update" when the client or the controller
// wants a frame, "runOnce", then one flush of the main thread's pool. True
// when a frame was asked for.
bool Tick(QuillmoorEngine& engine);
// Whether the start-up flight is over and nobody wants a frame.
bool Settled(QuillmoorEngine& engine);

}  // namespace shell
