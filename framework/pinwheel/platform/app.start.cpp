/*
 * Checks a run's inputs in a fixed order and stops at the first problem. The script is parsed
 * first, because its commands decide what else is needed: a log to replay, or folders for shots.
 * The display comes last, so a bad file is reported with status 2 even when the display is missing
 * too.
 */
#include "framework/pinwheel/platform/app.start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "framework/core/file/text.file.h"
#include "framework/framework/input/accelerometer.linux.h"
#include "quillmoor/base/scripting/nmea.parser.h"

namespace platform {

namespace {

// Why a shot cannot be written into the folder of `path`; empty when it can.
std::string ShotFolderProblem(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "a.png" gives ".", "out/a.png" gives "out". "/a.png" needs its own case, since cutting at the
  // slash would leave an empty name.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return "the folder " + folder + " does not exist";
  if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
  // Creating a file in a folder takes search permission as well as write permission.
  if (access(folder.c_str(), W_OK | X_OK) != 0) return "the folder " + folder + " cannot be written";
  return "";
}

}  // namespace

int CheckBeforeStart(AppOptions* options, const std::string& world_log, bool display_reachable,
                     std::vector<ScriptCommand>* script, std::string* error) {
  AppOptions& o = *options;
  script->clear();
  auto refuse = [&](const std::string& text, int status) {
    *error = text;
    script->clear();
    return status;
  };
  if (!o.script.empty() && !ReadScript(o.script, script, error)) return 2;
  std::string text;
  // A receiver log is read sentence by sentence: only its size and kind can
  // refuse it.
  if (!o.nmea.empty() && !core::ReadBoundedFile(o.nmea, kNmeaLogBounds.max_bytes, &text, error)) {
    // The new text is built from the reader's message before `refuse` overwrites `*error` with it.
    return refuse("--nmea " + *error, 2);
  }
  std::string reason;
  if (!o.gravity.empty() && !accelerometer::UseFile(o.gravity, &reason)) return refuse("--gravity " + reason, 2);
  for (const ScriptCommand& c : *script) {
    const std::string where = o.script + ":" + std::to_string(c.line) + ": ";
    if (c.op == ScriptOp::kNmea && o.nmea.empty()) {
      // The world's own log, checked as one given with --nmea would be.
      if (!core::ReadBoundedFile(world_log, kNmeaLogBounds.max_bytes, &text, &reason)) {
        return refuse(where + "\"nmea\" needs --nmea FILE or the world's receiver log (" + reason + ")", 2);
      }
      // Written through to the caller's options. A later "nmea" command finds the name set and
      // does not read the log again.
      o.nmea = world_log;
    }
    if (c.op == ScriptOp::kShot) {
      const std::string problem = ShotFolderProblem(c.word);
      if (!problem.empty()) return refuse(where + "shot " + c.word + ": " + problem, 2);
    }
  }
  // Only an explicit `--window` is refused; with kChoose an unreachable display is no error here.
  if (o.surface == AppOptions::kWindow && !display_reachable) {
    const char* display = std::getenv("DISPLAY");
    return refuse(std::string("--window: no X display (DISPLAY ") +
                      (display && *display ? "is \"" + std::string(display) + "\", which cannot be reached)"
                                           : "is not set)"),
                  1);
  }
  return 0;
}

}  // namespace platform
