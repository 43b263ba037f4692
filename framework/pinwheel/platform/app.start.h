#pragma once
// What is checked before anything starts: the files the options name (the
// script read and parsed whole, the receiver log and the gravity readings
// readable and well formed) and the display the window needs. Main thread.
#include <string>
#include <vector>

#include "framework/pinwheel/platform/app.options.h"
#include "framework/pinwheel/platform/script.h"

namespace platform {

// 0 when the run may start, with the parsed script in `script`; otherwise
// the exit status (2 for a file that cannot be used, 1 for a window without
// a display) with `error` naming what is wrong.
int CheckBeforeStart(const AppOptions& options, bool display_reachable, std::vector<ScriptCommand>* script,
                     std::string* error);

}  // namespace platform
