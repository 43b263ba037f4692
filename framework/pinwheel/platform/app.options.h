#pragma once
// The options of `quillmoor app`, read before anything starts: every mistake
// the command line can make is refused here, naming the option. Files named
// by options are checked by the program before it starts (app.start.*).
#include <string>
#include <utility>
#include <vector>

#include "framework/pinwheel/platform/location.source.h"

namespace platform {

struct AppOptions {
  enum Surface { kChoose, kWindow, kHeadless };
  Surface surface = kChoose;
  std::string world, home, device_id;
  bool force_unzip = false;
  std::string script, nmea, gravity, png, browser;
  bool has_location = false;
  Fix location;
  std::vector<std::pair<std::string, std::string>> settings;  // --set, in order
  long frames = 0;  // 0: no limit
  bool realtime = false;
  double idle_seconds = 0;  // 0: no idle measurement
  bool web_fetch = false;
};

// Reads argv[first..argc). False with `error` naming the option at fault.
bool ParseAppOptions(int argc, const char* const* argv, int first, AppOptions* options, std::string* error);

// The usage lines of the options, for the program's usage text.
const char* AppOptionsUsage();

}  // namespace platform
