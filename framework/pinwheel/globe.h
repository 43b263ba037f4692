/* The program's globe mode, as the shell will start the globe: the
 * components in their order, the world's configuration, the framework's
 * offscreen window, the client as the root widget's controller, the imagery
 * and terrain stacks activated when the coverage map arrives, and frames run
 * in the framework's non-continuous mode only while the client wants one.
 * The program, the render tests and the benchmarks share it. */
#ifndef QUILLMOOR_GLOBE_H
#define QUILLMOOR_GLOBE_H

#include "framework/core/api/qmapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts every component that has landed, in the shell's order. */
void qmStartComponents(void);

/* The camera: longitude, latitude (degrees), altitude (metres above sea
 * level), heading, pitch (degrees, -90 straight down); the sun: longitude,
 * latitude (degrees). */
typedef struct {
  double camera[5];
  double sun[2];
} qmGlobeView;

/* Why a view is refused (naming the value and its range), or null. */
const char* qmGlobeViewProblem(const qmGlobeView* view);
/* Why the folder is not a sample world (naming the missing file), or null. */
const char* qmGlobeWorldProblem(const char* bundle);
/* The world beside the program (<folder of the executable>/world), in a
 * static buffer. */
const char* qmGlobeDefaultWorld(void);

/* Starts the components (and subscribes the framework's journal), reads the world's configuration (extra "key=value" settings
 * after it, null-terminated list or null), opens the framework's offscreen
 * window, installs the client and places the camera. The tile cache lies in a
 * fresh temporary folder removed by qmGlobeStop. 1, or 0 with the reason on
 * stderr. */
int qmGlobeStart(qmHandle ctx, const char* bundle, const char* const* settings, const qmGlobeView* view);
/* Moves the camera and the sun; 1, or 0 for a refused view. */
int qmGlobeSetView(const qmGlobeView* view);

/* Runs frames while the client wants one, at most max_frames and max_seconds
 * of wall time, one per 0.04 s tick; a frame that waits only for tiles
 * being fetched runs as soon as one arrives. The frames run; -1 when the
 * globe had not settled by then. */
int qmGlobeSettle(int max_frames, double max_seconds);

typedef struct {
  double seconds;       /* wall time of the window */
  double cpu_seconds;   /* user + system CPU time of the process */
  unsigned ticks;       /* frames the framework ran */
  unsigned woken;       /* sleeps of the settled globe a change ended */
  unsigned rendered;    /* frames the planet was rendered in */
  unsigned requests;    /* tile load slots taken */
} qmGlobeIdleStats;
/* Drives frames for `seconds` without input, as the shell's timer drives
 * them: a frame per 0.04 s tick while the client wants one; while it wants
 * none, the driver sleeps until a change (qmGlobeAwaitChange) with no
 * timeout, so a settled globe does not wake at all, and the change gets its
 * frame at the next tick. The shell's 25 Hz timer must wait the same way
 * rather than fire on every tick: on the wake-up, and on its window's
 * events and its own due times (fixes, readings), never on a poll. Main
 * thread. */
void qmGlobeIdle(double seconds, qmGlobeIdleStats* stats);

/* Keeps a copy of every frame the view shows (for qmGlobeFrame and
 * qmGlobeWritePng); the view must exist. 1, or 0 without memory. An
 * offscreen view's frame is copied when first asked for, on the thread that
 * draws, which must not draw into the view outside a frame meanwhile. */
int qmGlobeCaptureFrames(void);
/* The last frame, RGBA, bottom row first (width x height x 4 bytes of
 * qmGLViewSize). 1 when one was captured. Main thread (the view's
 * context is current there). */
int qmGlobeFrame(const unsigned char** rgba, int* width, int* height);
/* Writes the last frame as a PNG under a temporary name beside `path`, then
 * renames it. 1, or 0 with the reason on stderr and no file left behind. */
int qmGlobeWritePng(const char* path);
/* Shuts the framework down and removes the temporary cache folder. */
void qmGlobeStop(void);
/* An area layer bound to the world's data set `name` and switched on, made
 * by class and method name as the shell makes layers ("qmAreaLayer":
 * "create", "setURL", "setEnabled" 1); it loads and drapes as frames run and
 * stays for the process. 1, or 0 when a call failed (named on stderr). Main
 * thread, after qmGlobeStart. */
int qmGlobeAddAreaLayer(const char* name);

/* The program's command: argv holds the mode's own options. Exit status. */
int qmRunGlobe(qmHandle ctx, int argc, char** argv);

#ifdef __cplusplus
}
#endif

#endif
