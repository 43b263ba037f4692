/* The program's "app" mode: the application on Linux — the globe started as
 * the phone's application starts it, in an X11 window when a display can be
 * reached (mouse and keys) or headless (a script, or the start-up flight
 * until the globe settles). Main thread; call before anything has started
 * the core. */
#ifndef QUILLMOOR_PLATFORM_APP_MAIN_H
#define QUILLMOOR_PLATFORM_APP_MAIN_H

#ifdef __cplusplus
extern "C" {
#endif

/* argv holds the mode's own options. Exit status: 0; 1 for a failed start or
 * run; 2 for bad options or input files. */
int qmRunApplication(int argc, char** argv);

#ifdef __cplusplus
}

#include <functional>

namespace platform {

// What a long run's checks read after each tick (its frame and the flush of
// the main thread's pool done): the tick's number, the frames rendered so
// far, the core's live handles, its pointer registry's entries and the
// objects left in the main thread's autorelease pool.
struct TickSample {
  long tick;
  unsigned frames;
  unsigned handles;
  unsigned pointers;
  unsigned pooled;
};

// qmRunApplication with `after_tick` called after every tick on the main
// thread, holding no lock; it may call RequestLoopEnd.
int RunApplication(int argc, char** argv, const std::function<void(const TickSample&)>& after_tick);

}  // namespace platform
#endif

#endif
