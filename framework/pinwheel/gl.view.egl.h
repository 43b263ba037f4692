/* The shell's OpenGL view on Linux, offscreen: Mesa's surfaceless EGL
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

/* Called after every presented frame while set (null clears it). */
typedef void (*qmGLViewCapture)(void* user);
void qmGLViewSetCapture(qmGLViewCapture capture, void* user);

/* Presents the frame just rendered; nothing while no view exists. */
void iphoneSwapBuffers(void);

#ifdef __cplusplus
}
#endif

#endif
