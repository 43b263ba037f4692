/*
 * Holds one thread id and compares callers against it; while the id is 0 the check lets every
 * thread through.
 */
#include "framework/core/system/main.thread.h"

#include <atomic>

#include "framework/core/system/assert.h"
#include "framework/core/system/thread.h"

namespace core {

namespace {
std::atomic<unsigned> g_main_thread{0};
}

// A later call replaces the earlier id, which moves the role to the new caller.
void SetMainThread() { g_main_thread.store(Thread::GetCurrentThread(), std::memory_order_release); }

unsigned MainThread() { return g_main_thread.load(std::memory_order_acquire); }

void CheckMainThread(const char* source, int line) {
  const unsigned main = MainThread();
  if (main != 0 && Thread::GetCurrentThread() != main) ::debug::FatalAssert("called on the main thread", source, line);
}

}  // namespace core
