#pragma once
// The process set up as the application's platform sets it up before the
// engine starts: a fresh home, the world as the bundle, a fixed device id,
// the object model's entry. Main thread, once per process.
#include <stdlib.h>

#include "framework/core/api/qmapi.h"
#include "framework/pinwheel/platform.h"

namespace shelltest {

// Over `bundle` (a changed copy of the sample world).
inline void UseWorld(const char* home, const char* bundle) {
  setenv("HOME", home, 1);
  qmSetMainBundlePath(bundle);
  qmSetDeviceID("0123456789abcdef0123456789abcdef01234567");
  qmInit();
}

// Over the sample world itself.
inline void UseSampleWorld(const char* home) { UseWorld(home, QM_WORLD_BUNDLE); }

}  // namespace shelltest
