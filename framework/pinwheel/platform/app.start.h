#pragma once
// What is checked before anything starts: the files the options name (the
// script read and parsed whole, the receiver log and the gravity readings
// regular files within their bounds and well formed), the folders the
// script's shots go to, and the display the window needs. Main thread.
#include <string>
#include <vector>

#include "framework/pinwheel/platform/app.options.h"
#include "framework/pinwheel/platform/script.h"

namespace platform {

// The receiver log a world brings, relative to its folder: what a script's
// "nmea" replays when no --nmea names another.
constexpr char kWorldReceiverLog[] = "nmea/bundg_zeus_9.log";

// 0 when the run may start, with the parsed script in `script` and, when the
// script replays a log that no --nmea names, `options->nmea` set to
// `world_log`; otherwise the exit status (2 for a file that cannot be used,
// 1 for a window without a display) with `error` naming what is wrong.
int CheckBeforeStart(AppOptions* options, const std::string& world_log, bool display_reachable,
                     std::vector<ScriptCommand>* script, std::string* error);

}  // namespace platform
