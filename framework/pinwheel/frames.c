/*
 * Runs the framework for a number of frames, or until its window closes, and saves the last
 * captured frame as a PNG. The GL view is made first, because its size fixes both the capture
 * buffer and the window size given to the framework; then the widgets are built by name and the
 * loop ticks. The capture hook points into qmRunFrames' own stack and buffer, so it is removed
 * before the buffer is freed. Bad options return 2, other failures 1.
 */
#include "framework/pinwheel/frames.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "framework/framework/window/gl.view.egl.h"
#include "framework/image/png.file.h"
#include "framework/pinwheel/byname.h"

/* The shell's frame tick. */
static const double kTickSeconds = 0.04;

typedef qmObject Object;

/* Splits the time into whole seconds and nanoseconds: 0.04 gives 0 s and about 40,000,000 ns. A
   signal can end the sleep early, as the rest is not slept. */
static void sleep_seconds(double s) {
  struct timespec t = {(time_t)s, (long)((s - (double)(time_t)s) * 1e9)};
  nanosleep(&t, NULL);
}

typedef struct {
  unsigned char* pixels;
  int width, height;
  int captured;
} Capture;

/* Each call overwrites the same pixels and the flag, so `captured` tells whether the latest read
   worked, not whether one ever did. */
static void capture_frame(void* user) {
  Capture* c = (Capture*)user;
  c->captured = qmGLViewReadPixels(c->pixels);
}

/* The demo tree: a panel at the top (a background colour, a built-in image,
 * a text line) and the debug journal at the bottom. */
static void build_widgets(unsigned widget_class) {
  Object root = qmMakeObject(widget_class);
  qmCall(root, "bindToRoot", "");
  qmCall(root, "createChild", "*f", "panel", 1.0);
  /* createChild leaves the new child as the context's result, so it must be fetched before the
     next qmCall replaces it. */
  Object panel = qmObjectResult(widget_class);
  qmCall(panel, "setRectangle", "uuuuu", 20u, 20u, 300u, 140u, 0u);
  qmCall(panel, "setBackgroundColor", "ffff", 0.2, 0.4, 0.8, 1.0);
  qmCall(panel, "drawImageAt", "uuuu*", 10u, 10u, 74u, 74u, "builtin.checkerboard");
  qmCall(panel, "setFontFace", "*", "Arial Bold:12");
  qmCall(panel, "writeAt", "uu*", 90u, 50u, "Quillmoor frames");
  qmCall(root, "createChild", "*f", "journal", 2.0);
  Object journal = qmObjectResult(widget_class);
  qmCall(journal, "setRectangle", "uuuuu", 20u, 20u, 300u, 220u, 1u);
  qmCall(journal, "setBackgroundColor", "ffff", 0.15, 0.15, 0.15, 1.0);
  qmCall(journal, "setFontFace", "*", "Arial:10");
  qmCall(journal, "setTextAsDebugJournal", "");
}

static void usage(void) {
  fprintf(stderr,
          "usage: quillmoor frames [--frames N] [--png FILE] [--window | --offscreen]\n"
          "  in an X11 window when $DISPLAY is reachable (or with --window): runs until the window\n"
          "  is closed, or N frames when given; offscreen (or with --offscreen): runs N frames\n"
          "  (default 10); either way the last frame is written as FILE (default frame.png)\n");
}

int qmRunFrames(qmHandle ctx, int argc, char** argv) {
  qmByNameUse(ctx);
  int frames = -1, window = -1;
  const char* png_path = "frame.png";
  for (int i = 0; i < argc; ++i) {
    /* An option that lacks its value fails this test and ends in the usage text. */
    if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frames = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
      png_path = argv[++i];
    } else if (strcmp(argv[i], "--window") == 0) {
      window = 1;
    } else if (strcmp(argv[i], "--offscreen") == 0) {
      window = 0;
    } else {
      usage();
      return 2;
    }
  }
  /* Still -1 when neither option was given; if both were, the later one won. */
  if (window < 0) window = qmGLViewDisplayReachable();
  /* A negative count is treated as not given. */
  if (frames < 0) frames = window ? 0 : 10; /* 0 in a window: until closed */

  int made = window ? qmGLViewCreateWindow(0, 0, "Quillmoor") : qmGLViewCreate(0, 0);
  if (!made) {
    fprintf(stderr, "quillmoor: no OpenGL ES 1.1 %s: %s\n", window ? "window" : "view", qmGLViewError());
    return 1;
  }
  int width = 0, height = 0;
  qmGLViewSize(&width, &height);
  /* Four bytes per pixel, widened to size_t before multiplying so that a large view does not
     overflow int; 300 by 200 needs 240,000 bytes. */
  Capture capture = {malloc((size_t)width * (size_t)height * 4), width, height, 0};
  if (!capture.pixels) return 1;
  qmGLViewSetCapture(capture_frame, &capture);

  unsigned framework_class = qmClassId("qmFramework");
  unsigned widget_class = qmClassId("qmWidget");
  unsigned perf_class = qmClassId("qmPerfMon");
  /* The failure flag is sticky, so one test covers all three look-ups. */
  if (qmByNameFailed()) return 1;
  Object fw = qmMakeObject(framework_class);
  Object perf = qmMakeObject(perf_class);
  char size_text[16];
  snprintf(size_text, sizeof size_text, "%d", width);
  /* Both arguments are passed as strings, hence the number printed into size_text first. */
  qmCall(fw, "setValue", "**", "window_width", size_text);
  snprintf(size_text, sizeof size_text, "%d", height);
  qmCall(fw, "setValue", "**", "window_height", size_text);
  qmCall(fw, "initialize", "");
  qmCall(fw, "makeWindow", "uu", 0u, 0u);
  qmCall(fw, "initOpenGL", "");
  build_widgets(widget_class);
  /* Catches a missing method name or an object that could not be made in the steps above; a method
     that was found but failed has only been reported on stderr. */
  if (qmByNameFailed()) return 1;

  int run = 0;
  char screenshot[1024] = "";
  /* `run` counts finished frames: if the window closes before the fourth, it stays 3. */
  for (; frames == 0 || run < frames; ++run) {
    if (!qmGLViewProcessEvents()) break; /* the window was closed */
    /* The framework writes its BMP screenshot at the next swap: ask for it before the last frame. */
    if (frames && run == frames - 1) {
      /* With 10 frames this happens at run 9; without a limit it does not happen. The path is read
         at once, because runOnce makes its own send, and it stays empty if the request failed. */
      qmCall(fw, "saveScreenshot", "");
      qmReadString(screenshot, sizeof screenshot);
    }
    qmCall(fw, "runOnce", "");
    /* The sleep is added to the frame's own time, so 10 frames take at least about 0.4 s. */
    sleep_seconds(kTickSeconds);
  }
  qmCall(perf, "getVerticesPerFrame", "");
  unsigned vertices = qmReadInteger();
  qmGLViewSetCapture(NULL, NULL);

  int status = 0;
  printf("frames: %d\n", run);
  printf("vertices per frame: %u\n", vertices);
  if (screenshot[0]) printf("screenshot: %s\n", screenshot);
  /* A missing PNG makes the exit status 1, while a missing screenshot only drops its line. */
  if (capture.captured && qmWritePng(png_path, width, height, capture.pixels)) {
    printf("png: %s\n", png_path);
  } else {
    fprintf(stderr, "quillmoor: no frame to write as %s\n", png_path);
    status = 1;
  }
  free(capture.pixels);
  qmCall(fw, "exit", "");
  /* The view goes with the process: tearing the display down after drawing
   * leaves two blocks of llvmpipe's behind, which LeakSanitizer reports. */
  return status;
}
