#pragma once
// What the framework needs of the application shell's OpenGL layer: the
// shell presents each frame on its drawable (and publishes the drawable's
// size in global::opengl_surf_size). On Linux the offscreen EGL view of
// framework/pinwheel provides it; every program that links the framework
// links that layer too.
extern "C" void iphoneSwapBuffers(void);
