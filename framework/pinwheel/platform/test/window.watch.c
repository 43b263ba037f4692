/* Watches the top left area of a window for the next picture it settles on,
 * a few milliseconds apart, so a test can time what a click leads to: it
 * prints "ready HASH" once it has the picture it starts from, then, when
 * the area shows another picture that stays for 0.5 s, "settled TIME HASH"
 * with the wall-clock time (seconds since the epoch) of the first capture
 * that showed it; "none" when nothing settles within the time given.
 * A longer settling time tells a page from a passing picture (a loading
 * screen that stays up a while on a loaded machine); given a target hash,
 * it reports the first capture of that picture instead of waiting for
 * whatever settles.
 *   window.watch <window id> <width> <height> <seconds> [settle seconds [target hash]] */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double Now(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

/* FNV-1a over the area's pixels as the screen shows them (read from the
 * root window: a GL window's own contents may not be readable); 0 when
 * the area cannot be read. */
static uint64_t Capture(Display* display, Window window, unsigned width, unsigned height) {
  Window root = DefaultRootWindow(display), child;
  int x = 0, y = 0;
  if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return 0;
  XImage* image = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return 0;
  /* The rows' bytes as the server sent them (a row's padding left out). */
  uint64_t hash = 1469598103934665603ull;
  const size_t row = (size_t)width * (size_t)image->bits_per_pixel / 8;
  for (unsigned y = 0; y < height; ++y) {
    const unsigned char* bytes = (const unsigned char*)image->data + (size_t)y * (size_t)image->bytes_per_line;
    for (size_t i = 0; i < row; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  }
  XDestroyImage(image);
  return hash;
}

int main(int argc, char** argv) {
  if (argc < 5 || argc > 7) {
    fprintf(stderr, "usage: window.watch <window id> <width> <height> <seconds> [settle seconds [target hash]]\n");
    return 2;
  }
  const Window window = (Window)strtoul(argv[1], NULL, 0);
  const unsigned width = (unsigned)atoi(argv[2]), height = (unsigned)atoi(argv[3]);
  const double seconds = atof(argv[4]), kSettled = argc > 5 ? atof(argv[5]) : 0.5;
  const int has_target = argc > 6;
  const uint64_t target = has_target ? strtoull(argv[6], NULL, 16) : 0;
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "window.watch: no X display\n");
    return 1;
  }
  const uint64_t start = Capture(display, window, width, height);
  if (!start) {
    fprintf(stderr, "window.watch: the window cannot be read\n");
    return 1;
  }
  printf("ready %016llx\n", (unsigned long long)start);
  fflush(stdout);
  const double end = Now(CLOCK_MONOTONIC) + seconds;
  uint64_t seen = start;
  double seen_at = 0, seen_wall = 0;
  while (Now(CLOCK_MONOTONIC) < end) {
    const uint64_t hash = Capture(display, window, width, height);
    const double at = Now(CLOCK_MONOTONIC), wall = Now(CLOCK_REALTIME);
    if (hash != seen) {
      seen = hash;
      seen_at = at;
      seen_wall = wall;
    }
    if (has_target ? seen == target && seen != start : seen != start && at - seen_at >= kSettled) {
      printf("settled %.6f %016llx\n", seen_wall, (unsigned long long)seen);
      XCloseDisplay(display);
      return 0;
    }
    struct timespec pause = {0, 2000000};
    nanosleep(&pause, NULL);
  }
  printf("none\n");
  XCloseDisplay(display);
  return 0;
}
