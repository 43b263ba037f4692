#pragma once
// The process set up for an engine over an empty bundle in a temporary
// folder: a home whose first run is done, the bundle, a fixed device id.
// Main thread, before the engine is made.
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/platform.h"

namespace shelltest {

struct EmptyBundle {
  std::string bundle, home;
};

inline EmptyBundle UseEmptyBundle(const filetest::TempDir& t) {
  EmptyBundle b{t / "bundle", t / "home"};
  mkdir(b.bundle.c_str(), 0700);
  mkdir(b.home.c_str(), 0700);
  mkdir((b.home + "/Documents").c_str(), 0700);
  filetest::WriteFile(b.home + "/Documents/initialized.bin", "Foo! Bar! Baz!\n");  // no first run here
  setenv("HOME", b.home.c_str(), 1);
  qmSetMainBundlePath(b.bundle.c_str());
  qmSetDeviceID("device42");
  return b;
}

}  // namespace shelltest
