#pragma once
// What the framework needs of the application shell's OpenGL layer: the
// shell presents each frame on its drawable (and publishes the drawable's
// size in global::opengl_surf_size). On Linux the view library beside the
// window (window/gl.view.egl.h, target qmglview) provides it in the phone's
// place; every program that links the framework links that library too.
extern "C" void iphoneSwapBuffers(void);
