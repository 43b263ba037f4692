#pragma once
// The program's frames for render tests. Main thread, after qmGlobeStart;
// the frames returned are copies the caller owns.
#include "framework/framework/test/render.compare.h"

namespace globetest {

// The last frame the program rendered, top row first; an empty frame and a
// test failure when there is none.
rendertest::Frame CapturedFrame();
// Frames until the globe wants none (a test failure when it does not settle
// within 20,000 frames or 120 s), then the frame shown.
rendertest::Frame SettledFrame();

}  // namespace globetest
