#pragma once
// The main thread: the one that ran the core's Initialize. Entries that only
// the main thread may call (the GL device, the texture manager, widgets, the
// tile server's per-frame step) check it in debug builds; a call from any
// other thread is a fatal assertion. Before the core is initialised nothing
// is checked.

namespace core {

// Records the calling thread as the main thread: the core's Initialize, and
// the framework's engine thread when the frames move to it.
void SetMainThread();
// The main thread's id (core::Thread::GetCurrentThread), 0 before SetMainThread.
unsigned MainThread();
// Fatal unless called on the main thread (or before there is one).
void CheckMainThread(const char* source, int line);

}  // namespace core

#ifdef NDEBUG
#define QM_ASSERT_MAIN_THREAD() \
  do {                          \
  } while (0)
#else
#define QM_ASSERT_MAIN_THREAD() ::core::CheckMainThread(__FILE__, __LINE__)
#endif
