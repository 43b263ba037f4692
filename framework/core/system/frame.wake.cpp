#include "framework/core/system/frame.wake.h"

#include "framework/core/system/thread.h"

namespace core {

namespace {
EventSync& Wake() {
  static EventSync wake;
  return wake;
}
}  // namespace

void RaiseFrameWake() { Wake().Set(); }

bool WaitFrameWake(double seconds) { return Wake().WaitSec(seconds); }

}  // namespace core
