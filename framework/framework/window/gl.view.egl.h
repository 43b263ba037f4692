/* The OpenGL view on Linux, in place of the phone's, offscreen: Mesa's surfaceless EGL
 * platform, an OpenGL ES 1.1 context and a pbuffer of the drawable's size,
 * current on the calling (main) thread. It publishes the drawable's size in
 * global::opengl_surf_size and presents frames through iphoneSwapBuffers, the
 * two things the framework expects of the shell. Plain C, so that the program
 * can use it. */
#ifndef QUILLMOOR_GL_VIEW_EGL_H
#define QUILLMOOR_GL_VIEW_EGL_H

#ifdef __cplusplus
extern "C" {
#endif

#define QM_GL_VIEW_WIDTH 320
#define QM_GL_VIEW_HEIGHT 460

/* Creates the view (0 for a size takes the shell's 320 x 460) and makes its
 * context current. 1 on success; 0 with the reason in qmGLViewError(). */
int qmGLViewCreate(int width, int height);
const char* qmGLViewError(void);
void qmGLViewDestroy(void);

/* Called with every finished frame, before it is presented, while set (null
 * clears it). */
typedef void (*qmGLViewCapture)(void* user);
void qmGLViewSetCapture(qmGLViewCapture capture, void* user);
/* 1 when the drawable still holds a presented frame until the next one is
 * drawn (the offscreen pbuffer, which presenting leaves as it is), so that
 * it can be read later; 0 for a window, whose back buffer is undefined after
 * the swap, and without a view. */
int qmGLViewKeepsFrames(void);

/* The second surface kind: an X11 window of that size on $DISPLAY, with the
 * same context kind. 1 on success; 0 with the reason in qmGLViewError(). */
int qmGLViewCreateWindow(int width, int height, const char* title);
/* 1 when an X display can be opened ($DISPLAY set and reachable). The
 * connection that found it is kept for qmGLViewCreateWindow, so the server
 * never sees its last client leave in between (one that resets then would
 * drop the window's connection); qmGLViewDestroy closes it if unused. */
int qmGLViewDisplayReachable(void);
/* Handles the window's pending events; 0 once the window was closed (1 for
 * the offscreen view). Each event is first handed to the event handler, if
 * one is set. */
int qmGLViewProcessEvents(void);
/* Called on the main thread, inside qmGLViewProcessEvents, with each event of
 * the window: `xevent` is an XEvent*, valid during the call. The window
 * selects pointer buttons and motion, key presses, exposure, structure
 * (map, unmap, destroy) and focus changes. Null clears the handler. */
typedef void (*qmGLViewEventHandler)(const void* xevent, void* user);
void qmGLViewSetEventHandler(qmGLViewEventHandler handler, void* user);
/* The X connection's file descriptor, to wait on with poll() between
 * frames; -1 without a window. Events Xlib has already read are not
 * signalled there: call qmGLViewProcessEvents before waiting. */
int qmGLViewConnectionFd(void);

/* The drawable's size in pixels (0 x 0 without a view). */
void qmGLViewSize(int* width, int* height);

/* Reads the drawable's pixels as the screen shows them: RGBA with alpha 255,
 * bottom row first (width x height x 4 bytes of global::opengl_surf_size).
 * 1 on success. */
int qmGLViewReadPixels(unsigned char* rgba);

/* Presents the frame just rendered, after the capture hook has seen it;
 * nothing while no view exists. */
void iphoneSwapBuffers(void);

#ifdef __cplusplus
}
#endif

#endif
