#include "framework/pinwheel/frames.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "framework/pinwheel/gl.view.egl.h"
#include "framework/pinwheel/png.file.h"

/* Context methods have ids fixed by the object model; every other class and
 * method id is looked up by name. */
enum { kGetNumberOfClasses = 1, kGetClassName = 2, kGetNumberOfMethods = 3, kGetMethodName = 4, kAlloc = 12 };

/* The shell's frame tick. */
static const double kTickSeconds = 0.04;

typedef struct {
  qmHandle handle;
  unsigned cls;
} Object;

static qmHandle g_ctx;
static int g_failed;

static int read_string(char* out, unsigned size) {
  out[0] = 0;
  if (qmGetError(g_ctx) || qmGetResultType(g_ctx) != QM_RESULT_STRING) return 0;
  unsigned n = qmGetbsize(g_ctx, g_ctx, QM_ATTR_RESULT);
  if (n >= size) return 0;
  qmGetb(g_ctx, g_ctx, QM_ATTR_RESULT, n, out);
  out[n] = 0;
  return 1;
}

static unsigned read_integer(void) {
  if (qmGetError(g_ctx) || qmGetResultType(g_ctx) != QM_RESULT_INTEGER) return 0;
  return qmGeti(g_ctx, g_ctx, QM_ATTR_RESULT);
}

/* The class id of `name`, or 0 (class 0 is never a real class). */
static unsigned class_id(const char* name) {
  char text[128];
  qmSend(g_ctx, g_ctx, kGetNumberOfClasses, "");
  unsigned classes = read_integer();
  for (unsigned c = 1; c < classes; ++c) {
    qmSend(g_ctx, g_ctx, kGetClassName, "u", c);
    if (read_string(text, sizeof text) && strcmp(text, name) == 0) return c;
  }
  fprintf(stderr, "quillmoor: no class named %s\n", name);
  g_failed = 1;
  return 0;
}

static unsigned method_id(unsigned cls, const char* name) {
  char text[128];
  qmSend(g_ctx, g_ctx, kGetNumberOfMethods, "u", cls);
  unsigned methods = read_integer();
  for (unsigned m = 1; m < methods; ++m) {
    qmSend(g_ctx, g_ctx, kGetMethodName, "uu", cls, m);
    if (read_string(text, sizeof text) && strcmp(text, name) == 0) return m;
  }
  fprintf(stderr, "quillmoor: class %u has no method %s\n", cls, name);
  g_failed = 1;
  return 0;
}

static Object make_object(unsigned cls) {
  Object o = {0, cls};
  qmSend(g_ctx, g_ctx, kAlloc, "u", cls);
  if (!qmGetError(g_ctx) && qmGetResultType(g_ctx) == QM_RESULT_OBJECT) o.handle = qmGeti(g_ctx, g_ctx, QM_ATTR_RESULT);
  if (!o.handle) g_failed = 1;
  return o;
}

/* Calls a method by name; reports a failed call on stderr. */
static int call(Object o, const char* name, const char* signature, ...) {
  va_list args;
  va_start(args, signature);
  qmSendVa(g_ctx, o.handle, method_id(o.cls, name), signature, args);
  va_end(args);
  if (!qmGetError(g_ctx)) return 1;
  char message[256];
  read_string(message, sizeof message);
  fprintf(stderr, "quillmoor: %s failed%s%s\n", name, message[0] ? ": " : "", message);
  return 0;
}

static Object object_result(unsigned cls) {
  Object o = {0, cls};
  if (!qmGetError(g_ctx) && qmGetResultType(g_ctx) == QM_RESULT_OBJECT) o.handle = qmGeti(g_ctx, g_ctx, QM_ATTR_RESULT);
  return o;
}

static void sleep_seconds(double s) {
  struct timespec t = {(time_t)s, (long)((s - (double)(time_t)s) * 1e9)};
  nanosleep(&t, NULL);
}

typedef struct {
  unsigned char* pixels;
  int width, height;
  int captured;
} Capture;

static void capture_frame(void* user) {
  Capture* c = (Capture*)user;
  c->captured = qmGLViewReadPixels(c->pixels);
}

/* The demo tree: a panel at the top (a background colour, a built-in image,
 * a text line) and the debug journal at the bottom. */
static void build_widgets(unsigned widget_class) {
  Object root = make_object(widget_class);
  call(root, "bindToRoot", "");
  call(root, "createChild", "*f", "panel", 1.0);
  Object panel = object_result(widget_class);
  call(panel, "setRectangle", "uuuuu", 20u, 20u, 300u, 140u, 0u);
  call(panel, "setBackgroundColor", "ffff", 0.2, 0.4, 0.8, 1.0);
  call(panel, "drawImageAt", "uuuu*", 10u, 10u, 74u, 74u, "builtin.checkerboard");
  call(panel, "setFontFace", "*", "Arial Bold:12");
  call(panel, "writeAt", "uu*", 90u, 50u, "Quillmoor frames");
  call(root, "createChild", "*f", "journal", 2.0);
  Object journal = object_result(widget_class);
  call(journal, "setRectangle", "uuuuu", 20u, 20u, 300u, 220u, 1u);
  call(journal, "setBackgroundColor", "ffff", 0.15, 0.15, 0.15, 1.0);
  call(journal, "setFontFace", "*", "Arial:10");
  call(journal, "setTextAsDebugJournal", "");
}

static void usage(void) {
  fprintf(stderr,
          "usage: quillmoor frames [--frames N] [--png FILE] [--window | --offscreen]\n"
          "  in an X11 window when $DISPLAY is reachable (or with --window): runs until the window\n"
          "  is closed, or N frames when given; offscreen (or with --offscreen): runs N frames\n"
          "  (default 10); either way the last frame is written as FILE (default frame.png)\n");
}

int qmRunFrames(qmHandle ctx, int argc, char** argv) {
  g_ctx = ctx;
  int frames = -1, window = -1;
  const char* png_path = "frame.png";
  for (int i = 0; i < argc; ++i) {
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
  if (window < 0) window = qmGLViewDisplayReachable();
  if (frames < 0) frames = window ? 0 : 10; /* 0 in a window: until closed */

  int made = window ? qmGLViewCreateWindow(0, 0, "Quillmoor") : qmGLViewCreate(0, 0);
  if (!made) {
    fprintf(stderr, "quillmoor: no OpenGL ES 1.1 %s: %s\n", window ? "window" : "view", qmGLViewError());
    return 1;
  }
  int width = 0, height = 0;
  qmGLViewSize(&width, &height);
  Capture capture = {malloc((size_t)width * (size_t)height * 4), width, height, 0};
  if (!capture.pixels) return 1;
  qmGLViewSetCapture(capture_frame, &capture);

  unsigned framework_class = class_id("qmFramework");
  unsigned widget_class = class_id("qmWidget");
  unsigned perf_class = class_id("qmPerfMon");
  if (g_failed) return 1;
  Object fw = make_object(framework_class);
  Object perf = make_object(perf_class);
  char size_text[16];
  snprintf(size_text, sizeof size_text, "%d", width);
  call(fw, "setValue", "**", "window_width", size_text);
  snprintf(size_text, sizeof size_text, "%d", height);
  call(fw, "setValue", "**", "window_height", size_text);
  call(fw, "initialize", "");
  call(fw, "makeWindow", "uu", 0u, 0u);
  call(fw, "initOpenGL", "");
  build_widgets(widget_class);
  if (g_failed) return 1;

  int run = 0;
  char screenshot[1024] = "";
  for (; frames == 0 || run < frames; ++run) {
    if (!qmGLViewProcessEvents()) break; /* the window was closed */
    /* The Part's own screenshot is written at the next swap: ask before the last frame. */
    if (frames && run == frames - 1) {
      call(fw, "saveScreenshot", "");
      read_string(screenshot, sizeof screenshot);
    }
    call(fw, "runOnce", "");
    sleep_seconds(kTickSeconds);
  }
  call(perf, "getVerticesPerFrame", "");
  unsigned vertices = read_integer();
  qmGLViewSetCapture(NULL, NULL);

  int status = 0;
  printf("frames: %d\n", run);
  printf("vertices per frame: %u\n", vertices);
  if (screenshot[0]) printf("screenshot: %s\n", screenshot);
  if (capture.captured && qmWritePng(png_path, width, height, capture.pixels)) {
    printf("png: %s\n", png_path);
  } else {
    fprintf(stderr, "quillmoor: no frame to write as %s\n", png_path);
    status = 1;
  }
  free(capture.pixels);
  call(fw, "exit", "");
  /* The view goes with the process: tearing the display down after drawing
   * leaves two blocks of llvmpipe's behind, which LeakSanitizer reports. */
  return status;
}
