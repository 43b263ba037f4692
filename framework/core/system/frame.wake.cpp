#include "framework/core/system/frame.wake.h"

#include <atomic>

#include "framework/core/system/thread.h"

namespace core {

namespace {
EventSync& Wake() {
  static EventSync wake;
  return wake;
}
std::atomic<bool> g_anyone_waits{false};
thread_local bool t_waits = false;
}  // namespace

void RaiseFrameWake() { Wake().Set(); }

bool WaitFrameWake(double seconds) {
  if (!t_waits) {
    t_waits = true;
    g_anyone_waits.store(true, std::memory_order_relaxed);
  }
  return Wake().WaitSec(seconds);
}

void RaiseFrameWakeForOtherThreads() {
  if (!t_waits && g_anyone_waits.load(std::memory_order_relaxed)) RaiseFrameWake();
}

}  // namespace core
