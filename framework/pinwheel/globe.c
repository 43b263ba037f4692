#define _GNU_SOURCE
#include "framework/pinwheel/globe.h"

#include <errno.h>
#include <ftw.h>
#include <limits.h>
#include <math.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "framework/core/api/context.methods.h"
#include "framework/core/system/standard.lines.capi.h"
#include "framework/framework/framework.capi.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/image/png.file.h"
#include "framework/pinwheel/app.layers.h"
#include "framework/pinwheel/byname.h"
#include "framework/pinwheel/globe.model.option.h"
#include "framework/pinwheel/globe.scene.h"
#include "quillmoor/base/base.capi.h"
#include "quillmoor/client/client.capi.h"
#include "quillmoor/client/globe.view.capi.h"
#include "quillmoor/layer/layer.capi.h"
#include "quillmoor/localserver/localserver.capi.h"
#include "quillmoor/scenegraph/scenegraph.capi.h"

/* The shell's frame tick. */
static const double kTickSeconds = 0.04;

static qmObject g_framework;
/* The planet as the shell holds it: from "qmQuillmoor" "getPlanet" once the
 * client is the root widget's controller. */
static qmObject g_planet;
static qmObject g_server;
static char g_cache_parent[PATH_MAX];
static struct {
  unsigned char* pixels;
  int width, height;
  int captured;
  /* A frame was finished and left in the offscreen drawable, not read yet. */
  int pending;
} g_frame;

static double now_seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static double cpu_seconds(void) {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return (double)u.ru_utime.tv_sec + (double)u.ru_utime.tv_usec * 1e-6 + (double)u.ru_stime.tv_sec +
         (double)u.ru_stime.tv_usec * 1e-6;
}

static void sleep_seconds(double s) {
  if (s <= 0) return;
  struct timespec t = {(time_t)s, (long)((s - (double)(time_t)s) * 1e9)};
  nanosleep(&t, NULL);
}

void qmStartComponents(void) {
  /* In the shell's order, so class ids follow it; each start is done once. */
  qmInitCore();
  qmInitFramework();
  qmInitBase();
  qmInitLayers();
  qmInitLocalServer();
  qmInitScenegraph();
  qmInitClient();
  qmRegisterFilterClasses();
}

const char* qmGlobeViewProblem(const qmGlobeView* view) {
  static char problem[160];
  static const struct {
    const char* name;
    double low, high;
  } limits[] = {{"camera longitude", -180, 180}, {"camera latitude", -90, 90}, {"camera altitude", 1, 1e9},
                {"camera heading", -360, 360},   {"camera pitch", -90, 90},    {"sun longitude", -180, 180},
                {"sun latitude", -90, 90}};
  const double values[7] = {view->camera[0], view->camera[1], view->camera[2], view->camera[3],
                            view->camera[4], view->sun[0],    view->sun[1]};
  for (int i = 0; i < 7; ++i) {
    if (!isfinite(values[i])) {
      snprintf(problem, sizeof problem, "the %s is not a finite number", limits[i].name);
      return problem;
    }
    if (values[i] < limits[i].low || values[i] > limits[i].high) {
      snprintf(problem, sizeof problem, "the %s %g is outside [%g, %g]", limits[i].name, values[i], limits[i].low,
               limits[i].high);
      return problem;
    }
  }
  return NULL;
}

const char* qmGlobeWorldProblem(const char* bundle) {
  static char problem[PATH_MAX + 128];
  static const char* const needed[] = {"config.ini", "packs", "data/starter_cache.zip"};
  for (unsigned i = 0; i < sizeof needed / sizeof needed[0]; ++i) {
    char path[PATH_MAX];
    struct stat st;
    snprintf(path, sizeof path, "%s/%s", bundle, needed[i]);
    if (stat(path, &st) != 0) {
      snprintf(problem, sizeof problem, "no sample world in %s: %s is missing (build the target \"world\")", bundle,
               needed[i]);
      return problem;
    }
  }
  return NULL;
}

const char* qmGlobeDefaultWorld(void) {
  static char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 7);
  if (n <= 0) return "world";
  path[n] = 0;
  char* slash = strrchr(path, '/');
  if (slash) strcpy(slash + 1, "world");
  return path;
}

static void capture_frame(void* user) {
  (void)user;
  /* The offscreen drawable keeps the frame until the next one is drawn: it
   * is read when asked for rather than at every frame. A window's is
   * undefined after the swap, so it is read now. */
  if (qmGLViewKeepsFrames()) {
    g_frame.pending = 1;
    return;
  }
  g_frame.pending = 0;
  g_frame.captured = qmGLViewReadPixels(g_frame.pixels);
}

/* The last frame read, if it waits in the drawable. */
static int last_frame(void) {
  if (g_frame.pending) {
    g_frame.pending = 0;
    g_frame.captured = qmGLViewReadPixels(g_frame.pixels);
  }
  return g_frame.captured;
}

int qmGlobeCaptureFrames(void) {
  qmGLViewSize(&g_frame.width, &g_frame.height);
  free(g_frame.pixels);
  g_frame.pixels = malloc((size_t)g_frame.width * (size_t)g_frame.height * 4);
  if (!g_frame.pixels) return 0;
  g_frame.captured = 0;
  g_frame.pending = 0;
  qmGLViewSetCapture(capture_frame, NULL);
  return 1;
}

/* "LocalServer.Clientmap": the stacks named by the configuration become the
 * active ones, slot 0 (imagery) and 3 (terrain) first, as the shell's stack
 * manager does. */
static bool on_clientmap(unsigned context, unsigned user, unsigned payload) {
  (void)context;
  (void)user;
  (void)payload;
  static const unsigned slots[] = {0, 3, 1, 2};
  for (unsigned i = 0; i < 4; ++i) {
    char key[32], stack[512];
    snprintf(key, sizeof key, "iphone.stack%u", slots[i]);
    if (!qmCall(g_framework, "getValue", "*", key) || !qmReadString(stack, sizeof stack) || !stack[0]) continue;
    if (!qmCall(g_server, "getStack", "*", stack)) continue;
    qmObject list = qmObjectResult(0);
    if (list.handle) qmCall(g_server, "setActiveImagery", "u@", slots[i], list.handle);
  }
  /* The renderer the configuration names: 0 (also when unset) the simple one. */
  char mode[32] = "";
  if (qmCall(g_framework, "getValue", "*", "render_mode")) qmReadString(mode, sizeof mode);
  qmCall(g_planet, "setRenderMode", "f", (double)atoi(mode));
  /* The application's layers the "app_layers" setting names ("none": the
   * bare globe; unset: all three), as the shell sets them up. */
  char layers[128] = "";
  if (qmCall(g_framework, "getValue", "*", "app_layers")) qmReadString(layers, sizeof layers);
  if (!layers[0]) snprintf(layers, sizeof layers, "%s", "borders,ppl,layer_550.points");
  if (strcmp(layers, "none") != 0) qmGlobeSetUpLayers(layers);
  return true;
}

int qmGlobeAddAreaLayer(const char* name) {
  /* The object may go with the pool; the manager keeps the layer. */
  qmObject layer = qmMakeObject(qmClassId("qmAreaLayer"));
  return layer.handle && qmCall(layer, "create", "") && qmCall(layer, "setURL", "*", name) &&
         qmCall(layer, "setEnabled", "u", 1u);
}

static int set_value(const char* name, const char* value) { return qmCall(g_framework, "setValue", "**", name, value); }

int qmGlobeSetView(const qmGlobeView* view) {
  if (qmGlobeViewProblem(view) || !g_planet.handle) return 0;
  if (!qmGlobePlaceCamera(view->camera[0], view->camera[1], view->camera[2], view->camera[3], view->camera[4]))
    return 0;
  return qmCall(g_planet, "setSunPosition", "ff", view->sun[0], view->sun[1]);
}

int qmGlobeStart(qmHandle ctx, const char* bundle, const char* const* settings, const qmGlobeView* view) {
  qmByNameUse(ctx);
  qmGlobeSceneForget();
  qmSubscribeDebugJournal();
  qmStartComponents();

  char world[PATH_MAX];
  if (!realpath(bundle, world)) {
    fprintf(stderr, "quillmoor: no sample world at %s: %s\n", bundle, strerror(errno));
    return 0;
  }
  const char* problem = qmGlobeWorldProblem(world);
  if (problem) {
    fprintf(stderr, "quillmoor: %s\n", problem);
    return 0;
  }

  unsigned framework_class = qmClassId("qmFramework");
  unsigned widget_class = qmClassId("qmWidget");
  unsigned server_class = qmClassId("qmLocalServer");
  if (qmByNameFailed()) return 0;
  g_framework = qmMakeObject(framework_class);
  g_server = qmMakeObject(server_class);
  /* Made on the main thread's autorelease pool, they are kept for the run:
   * a flush of that pool (the shell's tick flushes it) must not take them. */
  if (g_framework.handle) qmSend(ctx, ctx, QM_CONTEXT_RETAIN, "@", g_framework.handle);
  if (g_server.handle) qmSend(ctx, ctx, QM_CONTEXT_RETAIN, "@", g_server.handle);

  /* The configuration as the shell reads it: the bundle folder first, then
   * config.ini, then the caller's settings; the tile cache starts empty. */
  set_value("BUNDLE_PATH", world);
  char config[PATH_MAX + 16];
  snprintf(config, sizeof config, "%s/config.ini", world);
  if (!qmReadConfig(config, NULL, NULL)) {
    fprintf(stderr, "quillmoor: could not read the configuration file \"%s\"\n", config);
    return 0;
  }
  for (const char* const* s = settings; s && *s; ++s) {
    const char* eq = strchr(*s, '=');
    if (!eq) continue;
    char name[128];
    snprintf(name, sizeof name, "%.*s", (int)(eq - *s), *s);
    set_value(name, eq + 1);
  }
  const char* tmp = getenv("TMPDIR");
  snprintf(g_cache_parent, sizeof g_cache_parent, "%s/quillmoor-globe-XXXXXX", tmp && tmp[0] ? tmp : "/tmp");
  if (!mkdtemp(g_cache_parent)) {
    fprintf(stderr, "quillmoor: cannot make a cache folder in %s: %s\n", tmp && tmp[0] ? tmp : "/tmp", strerror(errno));
    g_cache_parent[0] = 0;
    return 0;
  }
  char cache[PATH_MAX + 8];
  snprintf(cache, sizeof cache, "%s/cache", g_cache_parent);
  set_value("local_cache", cache);
  qmCall(g_framework, "addSearchPath", "*u", world, 0u);

  if (!qmGLViewCreate(0, 0)) {
    fprintf(stderr, "quillmoor: no OpenGL ES 1.1 view: %s\n", qmGLViewError());
    return 0;
  }
  if (!qmGlobeCaptureFrames()) return 0;
  char size[16];
  snprintf(size, sizeof size, "%d", g_frame.width);
  set_value("window_width", size);
  snprintf(size, sizeof size, "%d", g_frame.height);
  set_value("window_height", size);

  if (!qmCall(g_framework, "initialize", "") || !qmCall(g_framework, "makeWindow", "uu", 0u, 0u) ||
      !qmCall(g_framework, "initOpenGL", ""))
    return 0;
  /* Frames update and render only when asked to. */
  qmCall(g_framework, "setRunMode", "u", 0u);
  qmCall(g_framework, "subscribeToEvent", "*uu", "LocalServer.Clientmap", qmPointerToken((const void*)on_clientmap),
         0u);
  /* The client as the root widget's controller starts the planet and the
   * tile server. */
  qmObject root = qmMakeObject(widget_class);
  if (!qmCall(root, "bindToRoot", "") || !qmCall(root, "setControllerModule", "*", "client")) return 0;
  const unsigned planet_class = qmClassId("qmPlanet");
  qmObject client = qmMakeObject(qmClassId("qmQuillmoor"));
  if (qmByNameFailed() || !qmCall(client, "getPlanet", "")) return 0;
  g_planet = qmObjectResult(planet_class);
  if (qmByNameFailed() || !g_planet.handle) return 0;
  qmSend(ctx, ctx, QM_CONTEXT_RETAIN, "@", g_planet.handle); /* it was handed out autoreleased */
  if (!qmGlobeSetView(view)) {
    const char* why = qmGlobeViewProblem(view);
    fprintf(stderr, "quillmoor: %s\n", why ? why : "the camera could not be placed");
    return 0;
  }
  return 1;
}

/* One frame of the framework; it updates and renders only when the client
 * wants a frame. A wake-up raised before it is answered by it. */
static void run_one_frame(void) {
  qmGlobeAwaitChange(0.0);
  if (qmGlobeFrameWanted()) qmCall(g_framework, "update", "");
  qmCall(g_framework, "runOnce", "");
}

/* Waits for the tick at `due` (monotonic seconds). A frame wanted only for
 * what the tile server is fetching is taken as soon as something arrives:
 * until then it would draw the same picture again. */
static void await_tick(double due) {
  const double left = due - now_seconds();
  if (left <= 0) return;
  if (qmGlobeFrameNeed() == 1)
    qmGlobeAwaitChange(left);
  else
    sleep_seconds(left);
}

int qmGlobeSettle(int max_frames, double max_seconds) {
  const double start = now_seconds(), end = start + max_seconds;
  double due = start;
  int frames = 0;
  while (qmGlobeFrameWanted()) {
    if (frames >= max_frames || now_seconds() > end) return -1;
    await_tick(due);
    due = now_seconds() + kTickSeconds;
    run_one_frame();
    ++frames;
  }
  return frames;
}

void qmGlobeIdle(double seconds, qmGlobeIdleStats* stats) {
  unsigned frames0 = 0, requests0 = 0, frames1 = 0, requests1 = 0;
  qmGlobeFrameCounts(&frames0, &requests0);
  const double cpu0 = cpu_seconds(), start = now_seconds(), end = start + seconds;
  unsigned ticks = 0, woken = 0;
  double due = start;
  while (now_seconds() < end) {
    if (qmGlobeFrameWanted()) {
      await_tick(due);
      due = now_seconds() + kTickSeconds;
      run_one_frame();
      ++ticks;
      continue;
    }
    /* Settled: sleep until a change, however long. Every change raises the
     * wake-up (a tile arriving, a view set through the C interface, any
     * call another thread makes through the object model), so there is
     * nothing to look for on a timer. The framework still runs a frame that
     * neither updates nor renders (its lap and the window's messages), and
     * the change gets its frame at the next tick, one lap after it like
     * every frame of the shell's timer. */
    const double nap = end - now_seconds();
    if (nap < 0.001) break; /* waits count whole milliseconds */
    const int woke = qmGlobeAwaitChange(nap);
    if (!woke && now_seconds() >= end - 0.001) break; /* the window is over */
    if (woke) ++woken;
    qmCall(g_framework, "runOnce", "");
    ++ticks;
    due = now_seconds() + kTickSeconds;
  }
  qmGlobeFrameCounts(&frames1, &requests1);
  stats->seconds = now_seconds() - start;
  stats->cpu_seconds = cpu_seconds() - cpu0;
  stats->ticks = ticks;
  stats->woken = woken;
  stats->rendered = frames1 - frames0;
  stats->requests = requests1 - requests0;
}

int qmGlobeFrame(const unsigned char** rgba, int* width, int* height) {
  if (!last_frame()) return 0;
  *rgba = g_frame.pixels;
  *width = g_frame.width;
  *height = g_frame.height;
  return 1;
}

int qmGlobeWritePng(const char* path) {
  if (!last_frame()) {
    qmStandardLinef(2, "quillmoor: no frame was rendered to write as %s\n", path);
    return 0;
  }
  /* The writer takes the target's name only when the picture is whole. */
  if (!qmWritePng(path, g_frame.width, g_frame.height, g_frame.pixels)) {
    qmStandardLinef(2, "quillmoor: cannot write the image %s\n", path);
    return 0;
  }
  return 1;
}

static int remove_entry(const char* path, const struct stat* st, int flag, struct FTW* ftw) {
  (void)st;
  (void)flag;
  (void)ftw;
  remove(path);
  return 0;
}

void qmGlobeStop(void) {
  qmGLViewSetCapture(NULL, NULL);
  if (g_framework.handle) qmCall(g_framework, "exit", "");
  qmGlobeSceneForget();
  if (g_cache_parent[0]) nftw(g_cache_parent, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  g_cache_parent[0] = 0;
  free(g_frame.pixels);
  g_frame.pixels = NULL;
  g_frame.captured = 0;
  g_frame.pending = 0;
}

/* Reads `count` comma-separated numbers; "nan" and "inf" read as such, so
 * that the range check names them. */
static int read_numbers(const char* text, double* out, int count) {
  const char* p = text;
  for (int i = 0; i < count; ++i) {
    char* end = NULL;
    out[i] = strtod(p, &end);
    if (end == p) return 0;
    if (i + 1 < count) {
      if (*end != ',') return 0;
      p = end + 1;
    } else if (*end) {
      return 0;
    }
  }
  return 1;
}

/* Why the image cannot be written at `path`, or null: its folder must exist
 * and be writable, and the path must not be a folder. */
static const char* output_problem(const char* path) {
  static char problem[PATH_MAX + 96];
  struct stat st;
  if (!path[0]) return "the output path is empty";
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    snprintf(problem, sizeof problem, "the output path %s is a folder", path);
    return problem;
  }
  char folder[PATH_MAX];
  snprintf(folder, sizeof folder, "%s", path);
  char* slash = strrchr(folder, '/');
  if (!slash)
    strcpy(folder, ".");
  else if (slash == folder)
    folder[1] = 0;
  else
    *slash = 0;
  if (access(folder, W_OK) != 0) {
    snprintf(problem, sizeof problem, "cannot write the image %s: folder %s: %s", path, folder, strerror(errno));
    return problem;
  }
  return NULL;
}

static void usage(void) {
  fprintf(stderr,
          "usage: quillmoor globe [--world DIR] [--camera LON,LAT,ALT,HEADING,PITCH] [--sun LON,LAT]\n"
          "                       [--png FILE] [--set KEY=VALUE]... [--idle SECONDS]\n"
          "                       [--mark LON,LAT]... [--pick X,Y] [--compass [--compass-event NAME,A,B,C]...]\n"
          "                       [--areas NAME[,NAME...]] [--layers none|NAME[,NAME...]]\n"
          "                       [--model FILE@LON,LAT,ALT[,HEADING[,UNIT]]]...\n"
          "  renders the sample world offscreen at the camera (degrees, altitude in metres, pitch -90\n"
          "  looks straight down) with the sun over LON,LAT once the tiles have settled, and writes the\n"
          "  frame as FILE (default globe.png); --idle then keeps it running without input and reports\n"
          "  the frames rendered, the tile requests and the CPU time of that window; --mark stands a\n"
          "  marker on the ground at LON,LAT (repeatable); --pick prints the marker under pixel X,Y of\n"
          "  the image (x right, y down from the top left) as \"pick: node N\", or \"pick: none\";\n"
          "  --compass shows the navigation overlay in a 120 x 120 corner at the top right (without\n"
          "  --camera the start-up fly-in runs) and --compass-event sends it an event (repeatable, in\n"
          "  order, one frame after each), e.g. mousedown,250,40,0 (pixels x right, y up); --areas drapes\n"
          "  the world's area data sets of those names over the relief (in white until layers get colours);\n"
          "  --layers sets up those of the application's layers borders, ppl and layer_550.points when the\n"
          "  coverage map arrives (all three by default); --model places the OBJ model FILE (its materials\n"
          "  and textures beside it, its cache FILE without .obj + .model written there) at LON,LAT,ALT\n"
          "  (metres), turned to HEADING (degrees, default 0), one model unit being one UNIT (default\n"
          "  meter; kilometer, feet, inch, centimeter, millimeter, mile, yard) (repeatable)\n");
}

enum { kMaxAreaName = 255 };

/* "none", or NAME[,NAME...] of the application's three layers, each once. */
static int layers_valid(const char* list) {
  static const char* const names[] = {"borders", "ppl", "layer_550.points"};
  if (strcmp(list, "none") == 0) return 1;
  int seen[3] = {0, 0, 0};
  for (const char* p = list;;) {
    const size_t n = strcspn(p, ",");
    int known = 0;
    for (int i = 0; i < 3; ++i) {
      if (strlen(names[i]) == n && strncmp(p, names[i], n) == 0 && !seen[i]) known = seen[i] = 1;
    }
    if (!known) return 0;
    p += n;
    if (!*p) return 1;
    ++p;
  }
}

/* NAME[,NAME...]: no name empty or longer than kMaxAreaName. */
static int areas_valid(const char* list) {
  if (!*list) return 0;
  for (const char* p = list;; ++p) {
    const size_t n = strcspn(p, ",");
    if (n == 0 || n > kMaxAreaName) return 0;
    p += n;
    if (!*p) return 1;
  }
}

/* One area layer per name of the list, draped as frames run. */
static void drape_areas(const char* list) {
  char name[kMaxAreaName + 1];
  while (*list) {
    const size_t n = strcspn(list, ",");
    memcpy(name, list, n);
    name[n] = 0;
    qmGlobeAddAreaLayer(name);
    list += strcspn(list, ",");
    if (*list == ',') ++list;
  }
}

/* Markers stand 2 % of the camera's altitude high and wide, at least 50 m. */
static double marker_size(double altitude) { return fmax(0.02 * altitude, 50.0); }

/* Stands the markers on the settled ground, then answers the pick (if any)
 * with another settled frame. 1, or 0 when the globe does not settle. */
static int mark_and_pick(const double (*marks)[2], int nmarks, const int* pick, double altitude) {
  for (int i = 0; i < nmarks; ++i)
    qmGlobeAddMarker(marks[i][0], marks[i][1], qmGlobeGroundElevation(marks[i][0], marks[i][1]), marker_size(altitude));
  if (pick) qmGlobePick(pick[0], QM_GL_VIEW_HEIGHT - 1 - pick[1]);
  if ((nmarks > 0 || pick) && qmGlobeSettle(100000, 120.0) < 0) return 0;
  if (pick) {
    const int node = qmGlobeLastPicked();
    if (node >= 0)
      printf("pick: node %d\n", node);
    else
      printf("pick: none\n");
  }
  return 1;
}

/* Places the models in the scene; 1, or 0 when one was refused (named on
 * stderr). */
static int place_models(const qmGlobeModel* models, int count) {
  for (int i = 0; i < count; ++i) {
    const qmGlobeModel* m = &models[i];
    if (qmGlobePlaceModel(m->name, m->shown, m->longitude, m->latitude, m->altitude, m->heading, m->unit) < 0)
      return 0;
  }
  return 1;
}

/* One event for the navigation overlay: a name and three integers. */
typedef struct {
  char name[32];
  int a, b, c;
} CompassEvent;

/* "NAME,A,B,C" with a name of letters and integers that fit an int. */
static int read_compass_event(const char* text, CompassEvent* e) {
  const char* comma = strchr(text, ',');
  if (!comma || comma == text || (size_t)(comma - text) >= sizeof e->name) return 0;
  for (const char* p = text; p < comma; ++p)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) return 0;
  memcpy(e->name, text, (size_t)(comma - text));
  e->name[comma - text] = 0;
  int* out[3] = {&e->a, &e->b, &e->c};
  const char* p = comma + 1;
  for (int i = 0; i < 3; ++i) {
    char* end = NULL;
    errno = 0;
    const long v = strtol(p, &end, 10);
    if (end == p || errno || v < INT_MIN || v > INT_MAX) return 0;
    if (i < 2 ? *end != ',' : *end != 0) return 0;
    *out[i] = (int)v;
    p = end + 1;
  }
  return 1;
}

/* Hands one event to the overlay the way a script does: qmView's
 * "processCompassEvent", the integers passed as their 32-bit words. */
static int send_compass_event(qmObject view, const CompassEvent* e) {
  return qmCall(view, "processCompassEvent", "*uuu", e->name, (unsigned)e->a, (unsigned)e->b, (unsigned)e->c);
}

/* The overlay as a 120 x 120 child widget in the top-right corner of the
 * root, enabled and laid out through qmView. */
static int install_compass(qmObject* view) {
  const unsigned widget_class = qmClassId("qmWidget");
  qmObject root = qmMakeObject(widget_class);
  if (!qmCall(root, "bindToRoot", "") || !qmCall(root, "createChild", "*f", "compass", 1.0)) return 0;
  qmObject child = qmObjectResult(widget_class);
  if (!qmCall(child, "setRectangle", "uuuuu", 0u, 0u, 120u, 120u, 2u) ||
      !qmCall(child, "setControllerModule", "*", "compass"))
    return 0;
  *view = qmMakeObject(qmClassId("qmView"));
  const CompassEvent enable = {"setenabled", 0, 0, 1}, size = {"size", 120, 120, 0};
  return !qmByNameFailed() && send_compass_event(*view, &enable) && send_compass_event(*view, &size);
}

/* run_compass's answer when the overlay could not be installed or an event
 * was refused (the reason already printed). */
enum { kCompassRefused = -2 };

/* At most one frame, when one is wanted; the frames run. */
static int one_frame(void) {
  const int r = qmGlobeSettle(1, 10.0);
  return r < 0 ? 1 : r;
}

/* Installs the overlay, lets it draw its first frame (which starts the
 * fly-in), places a camera given on the command line after it, then sends
 * the events with one frame after each. The frames run, or kCompassRefused. */
static int run_compass(const qmGlobeView* view, int camera_given, const CompassEvent* events, int nevents) {
  qmObject compass_view;
  if (!install_compass(&compass_view)) {
    fprintf(stderr, "quillmoor: the compass overlay could not be installed\n");
    return kCompassRefused;
  }
  int frames = one_frame();
  if (camera_given && !qmGlobeSetView(view)) {
    fprintf(stderr, "quillmoor: the camera could not be placed after the overlay's first frame\n");
    return kCompassRefused;
  }
  for (int i = 0; i < nevents; ++i) {
    if (!send_compass_event(compass_view, &events[i])) {
      fprintf(stderr, "quillmoor: the compass event %s was refused\n", events[i].name);
      return kCompassRefused;
    }
    frames += one_frame();
  }
  return frames;
}

int qmRunGlobe(qmHandle ctx, int argc, char** argv) {
  qmGlobeView view = {{0.0, 20.0, 20000000.0, 0.0, -90.0}, {0.0, 20.0}};
  enum { kMaxMarks = 64 };
  double marks[kMaxMarks][2];
  int nmarks = 0;
  int pick[2];
  int picking = 0;
  enum { kMaxModels = 16 };
  static qmGlobeModel models[kMaxModels];
  int nmodels = 0;
  const char* world = NULL;
  const char* png = "globe.png";
  const char* areas = NULL;
  char layers_setting[128];
  double idle = 0.0;
  /* Nobody watches the frames before the snapshot: a finer tile replaces a
   * coarser one at once instead of over the cross-fade, which ends on the
   * same picture (a --set of "fade_time" still wins). */
  const char* settings[65] = {"fade_time=0"};
  int nsettings = 1;
  int compass = 0, camera_given = 0;
  enum { kMaxEvents = 64 };
  CompassEvent events[kMaxEvents];
  int nevents = 0;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, "--compass") == 0) {
      compass = 1;
      continue;
    }
    const char* value = i + 1 < argc ? argv[i + 1] : NULL;
    if (!value) {
      usage();
      return 2;
    }
    ++i;
    if (strcmp(arg, "--world") == 0) {
      world = value;
    } else if (strcmp(arg, "--png") == 0) {
      png = value;
    } else if (strcmp(arg, "--areas") == 0) {
      if (!areas_valid(value)) {
        fprintf(stderr, "quillmoor: the areas \"%s\" are not NAME[,NAME...] (names not empty)\n", value);
        return 2;
      }
      areas = value;
    } else if (strcmp(arg, "--layers") == 0) {
      if (!layers_valid(value) || strlen(value) > 100 || nsettings >= 64) {
        fprintf(stderr,
                "quillmoor: the layers \"%s\" are not none or NAME[,NAME...] of borders, ppl and"
                " layer_550.points\n",
                value);
        return 2;
      }
      snprintf(layers_setting, sizeof layers_setting, "app_layers=%s", value);
      settings[nsettings++] = layers_setting;
    } else if (strcmp(arg, "--compass-event") == 0) {
      if (nevents >= kMaxEvents || !read_compass_event(value, &events[nevents])) {
        fprintf(stderr, "quillmoor: the compass event \"%s\" is not NAME,A,B,C (integers; at most %d events)\n", value,
                kMaxEvents);
        return 2;
      }
      ++nevents;
    } else if (strcmp(arg, "--camera") == 0) {
      camera_given = 1;
      if (!read_numbers(value, view.camera, 5)) {
        fprintf(stderr, "quillmoor: the camera \"%s\" is not five numbers LON,LAT,ALT,HEADING,PITCH\n", value);
        return 2;
      }
    } else if (strcmp(arg, "--sun") == 0) {
      if (!read_numbers(value, view.sun, 2)) {
        fprintf(stderr, "quillmoor: the sun \"%s\" is not two numbers LON,LAT\n", value);
        return 2;
      }
    } else if (strcmp(arg, "--mark") == 0) {
      double* m = marks[nmarks < kMaxMarks ? nmarks : kMaxMarks - 1];
      if (nmarks >= kMaxMarks || !read_numbers(value, m, 2) || !isfinite(m[0]) || !isfinite(m[1]) ||
          fabs(m[0]) > 180.0 || fabs(m[1]) > 90.0) {
        fprintf(stderr, "quillmoor: the mark \"%s\" is not LON,LAT in degrees (-180..180, -90..90; at most %d marks)\n",
                value, kMaxMarks);
        return 2;
      }
      ++nmarks;
    } else if (strcmp(arg, "--pick") == 0) {
      double p[2];
      if (!read_numbers(value, p, 2) || p[0] != floor(p[0]) || p[1] != floor(p[1]) || p[0] < 0 || p[1] < 0 ||
          p[0] >= QM_GL_VIEW_WIDTH || p[1] >= QM_GL_VIEW_HEIGHT) {
        fprintf(stderr, "quillmoor: the pick \"%s\" is not a pixel X,Y of the %d x %d image\n", value, QM_GL_VIEW_WIDTH,
                QM_GL_VIEW_HEIGHT);
        return 2;
      }
      pick[0] = (int)p[0];
      pick[1] = (int)p[1];
      picking = 1;
    } else if (strcmp(arg, "--model") == 0) {
      const char* why = nmodels < kMaxModels ? qmGlobeReadModel(value, &models[nmodels]) : "more than 16 models";
      if (why) {
        fprintf(stderr, "quillmoor: %s\n", why);
        return 2;
      }
      ++nmodels;
    } else if (strcmp(arg, "--set") == 0 && strchr(value, '=') && nsettings < 64) {
      settings[nsettings++] = value;
    } else if (strcmp(arg, "--idle") == 0 && read_numbers(value, &idle, 1) && isfinite(idle) && idle >= 0) {
    } else {
      usage();
      return 2;
    }
  }
  settings[nsettings] = NULL;
  if (!world) world = qmGlobeDefaultWorld();

  /* Everything the command line can get wrong is refused before anything starts. */
  const char* problem = qmGlobeViewProblem(&view);
  if (!problem) problem = qmGlobeWorldProblem(world);
  if (!problem) problem = output_problem(png);
  if (!problem && nevents > 0 && !compass) problem = "--compass-event needs --compass";
  if (problem) {
    fprintf(stderr, "quillmoor: %s\n", problem);
    return 1;
  }

  const double start = now_seconds();
  int status = 1;
  if (qmGlobeStart(ctx, world, settings, &view) && place_models(models, nmodels)) {
    if (areas) drape_areas(areas);
    int frames = 0;
    if (compass) frames = run_compass(&view, camera_given, events, nevents);
    if (frames >= 0) {
      const int more = qmGlobeSettle(100000, 120.0);
      frames = more < 0 ? more : frames + more;
    }
    if (frames == kCompassRefused) {
      /* already said */
    } else if (frames < 0 && compass) {
      /* A flick's momentum never dies out by itself. */
      fprintf(stderr,
              "quillmoor: stopped at the frame limit (120 s): the compass overlay keeps the globe moving,"
              " or its tiles never settle\n");
    } else if (frames < 0) {
      fprintf(stderr, "quillmoor: the globe did not settle within 120 s (are iphone.stack0 and iphone.stack3 set?)\n");
    } else {
      unsigned rendered = 0, requests = 0;
      qmGlobeFrameCounts(&rendered, &requests);
      printf("frames to settle: %d (%u rendered, %u tile requests)\n", frames, rendered, requests);
      printf("start to settled image: %.3f s\n", now_seconds() - start);
      if (!mark_and_pick((const double(*)[2])marks, nmarks, picking ? pick : NULL, view.camera[2]))
        fprintf(stderr, "quillmoor: the globe did not settle after placing the markers\n");
      else if (qmGlobeWritePng(png))
        status = 0;
      if (status == 0 && idle > 0) {
        qmGlobeIdleStats s;
        qmGlobeIdle(idle, &s);
        printf("idle: %.1f s, %u ticks, %u frames rendered, %u tile requests, cpu %.3f s (%.2f %% of one core)\n",
               s.seconds, s.ticks, s.rendered, s.requests, s.cpu_seconds, 100.0 * s.cpu_seconds / s.seconds);
      }
    }
  }
  qmGlobeStop();
  /* Last, after the shutdown's log lines: where the image is. */
  if (status == 0) printf("png: %s\n", png);
  return status;
}
