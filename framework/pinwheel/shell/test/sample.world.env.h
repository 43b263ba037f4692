#pragma once
// The process set up as the application's platform sets it up before the
// engine starts, on the sample world: a fresh home, the world as the bundle,
// a fixed device id, the object model's entry. Main thread, once per process.
#include <stdlib.h>

#include "framework/core/api/qmapi.h"
#include "framework/pinwheel/platform.h"

namespace shelltest {

inline void UseSampleWorld(const char* home) {
  setenv("HOME", home, 1);
  qmSetMainBundlePath(QM_WORLD_BUNDLE);
  qmSetDeviceID("0123456789abcdef0123456789abcdef01234567");
  qmInit();
}

}  // namespace shelltest
