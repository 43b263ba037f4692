/* The Quillmoor command-line tool. It talks to the object model only through
 * the exported C interface: it starts the core, creates a context, then asks
 * the context by method id for every registered class and every method with
 * its id, name, signature and help text. */
#include <stdio.h>
#include <string.h>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/framework/framework.capi.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/pinwheel/byname.h"
#include "framework/pinwheel/frames.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/platform/app.main.h"
#include "framework/pinwheel/standard.descriptors.h"
#include "quillmoor/base/misc/world.report.h"

static qmHandle g_ctx;

static int list_classes(void) {
  /* Long enough for any name, signature and help text registered. */
  static char name[256], mname[256], sig[256], help[4096];
  qmByNameUse(g_ctx);
  qmSend(g_ctx, g_ctx, QM_CONTEXT_GET_NUMBER_OF_CLASSES, "");
  unsigned classes = qmReadInteger();
  for (unsigned c = 0; c < classes; ++c) {
    qmSend(g_ctx, g_ctx, QM_CONTEXT_GET_CLASS_NAME, "u", c);
    qmReadString(name, sizeof name);
    qmSend(g_ctx, g_ctx, QM_CONTEXT_GET_NUMBER_OF_METHODS, "u", c);
    unsigned methods = qmReadInteger();
    printf("class %u %s (%u methods)\n", c, name, methods ? methods - 1 : 0);
    /* Method 0 is the placeholder "invalid"; real ids start at 1. */
    for (unsigned m = 1; m < methods; ++m) {
      qmSend(g_ctx, g_ctx, QM_CONTEXT_GET_METHOD_NAME, "uu", c, m);
      qmReadString(mname, sizeof mname);
      qmSend(g_ctx, g_ctx, QM_CONTEXT_GET_METHOD_SIGNATURE, "uu", c, m);
      qmReadString(sig, sizeof sig);
      qmSend(g_ctx, g_ctx, QM_CONTEXT_GET_METHOD_HELP, "uu", c, m);
      qmReadString(help, sizeof help);
      printf("  %2u %-22s %-28s %s\n", m, mname, sig, help);
    }
  }
  return 0;
}

static void print_global(const char* name, const char* value, void* user) {
  (void)user;
  printf("%s=%s\n", name, value);
}

/* Exit status 1, with the file named on stderr, when the file cannot be read
 * (the reason, with the line where there is one, goes to the log). */
static int print_config(const char* path) {
  if (qmReadConfig(path, print_global, NULL)) return 0;
  fprintf(stderr, "quillmoor: could not read the configuration file \"%s\"\n", path);
  return 1;
}

/* Exit status 0 for a 2xx response, 1 for any other response, 2 for none. */
static int fetch(const char* url, const char* output) {
  int status = qmFetchUrl(url, output, 0);
  if (status <= 0) {
    fprintf(stderr, "quillmoor: fetching \"%s\" failed%s\n", url, status < 0 ? " (could not write the body)" : "");
    return 2;
  }
  if (status < 200 || status > 299) {
    fprintf(stderr, "quillmoor: \"%s\" answered %d\n", url, status);
    return 1;
  }
  return 0;
}

static void print_line(const char* line, void* user) {
  (void)user;
  printf("%s\n", line);
}

/* The OpenGL device's capabilities on this machine, on the shell's view. */
static int probe_gl(void) {
  if (!qmGLViewCreate(0, 0)) {
    fprintf(stderr, "quillmoor: no OpenGL ES 1.1 view: %s\n", qmGLViewError());
    return 1;
  }
  int bound = qmProbeOpenGL(print_line, NULL);
  qmGLViewDestroy();
  return bound ? 0 : 1;
}

/* The world bundle's maps, stacks and tiles, and two decoded tiles as images
 * in the given folder (the working folder by default). */
static int report_world(const char* bundle, const char* images) {
  return qmReportWorld(bundle, images ? images : ".", print_line, NULL) ? 0 : 1;
}

static void usage(FILE* out) {
  fprintf(out,
          "usage: quillmoor [classes | config <file> | fetch <url> [<file>] | glcaps | frames [options] |\n"
          "                  world <bundle> [<folder>] | globe [options] | app [options]]\n"
          "  classes             list every registered class and its methods (the default)\n"
          "  config <file>       read a configuration file and print the configuration globals\n"
          "  fetch <url> [<file>] GET a URL over HTTP and write the body to the file or stdout\n"
          "  glcaps              open the offscreen OpenGL ES view and print the device's capabilities\n"
          "  frames [--frames N] [--png FILE] [--window]\n"
          "                      run the framework's frame loop on a small widget tree: offscreen, writing\n"
          "                      the last frame as a PNG and a BMP screenshot, or in an X11 window\n"
          "  world <bundle> [<folder>] report a world bundle's maps, stacks and tiles and write one\n"
          "                      decoded imagery and one terrain tile as BMP images into the folder\n"
          "  globe [--camera LON,LAT,ALT,HEADING,PITCH] [--sun LON,LAT] [--png FILE] [--world DIR]\n"
          "                      render the sample world offscreen once its tiles have settled and\n"
          "                      write the frame as a PNG (quillmoor globe --help for the rest)\n"
          "  app [--window | --headless] [--script FILE] [--location LON,LAT[,ALT]] [--nmea FILE]\n"
          "      [--png FILE] ... the application: in a window with the mouse and keys, or headless\n"
          "                      on a script or until the start-up flight settles (quillmoor app --help\n"
          "                      for every option)\n");
}

int main(int argc, char** argv) {
  /* Before anything opens a descriptor: a closed standard one would go to
   * the first file, socket or X connection. */
  if (qmOpenStandardDescriptors() != 0) return 1;
  const char* command = argc > 1 ? argv[1] : "classes";
  if (strcmp(command, "-h") == 0 || strcmp(command, "--help") == 0) {
    usage(stdout);
    return 0;
  }
  /* Before anything starts the core: the first-run data is unpacked first. */
  if (strcmp(command, "app") == 0) return qmRunApplication(argc - 2, argv + 2);
  qmInit();
  /* The system's journal hears every log line from the start, as in the shell
   * (the globe mode subscribes it itself). */
  if (strcmp(command, "frames") == 0) qmSubscribeDebugJournal();
  qmStartComponents();
  g_ctx = qmCreateContext();
  if (!g_ctx) {
    fprintf(stderr, "quillmoor: could not create a context\n");
    return 1;
  }
  if (strcmp(command, "classes") == 0) return list_classes();
  if (strcmp(command, "config") == 0 && argc > 2) return print_config(argv[2]);
  if (strcmp(command, "fetch") == 0 && argc > 2) return fetch(argv[2], argc > 3 ? argv[3] : NULL);
  if (strcmp(command, "glcaps") == 0) return probe_gl();
  if (strcmp(command, "world") == 0 && argc > 2) return report_world(argv[2], argc > 3 ? argv[3] : NULL);
  if (strcmp(command, "frames") == 0) return qmRunFrames(g_ctx, argc - 2, argv + 2);
  if (strcmp(command, "globe") == 0) return qmRunGlobe(g_ctx, argc - 2, argv + 2);
  fprintf(stderr, "quillmoor: unknown command \"%s\"\n", command);
  usage(stderr);
  return 2;
}
