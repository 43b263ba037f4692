#include "framework/pinwheel/platform/app.start.h"

#include <cstdio>
#include <cstdlib>

#include "framework/framework/input/accelerometer.linux.h"

namespace platform {

namespace {
bool Readable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // A folder opens but does not read.
  char byte;
  const bool ok = std::fread(&byte, 1, 1, f) == 1 || !std::ferror(f);
  std::fclose(f);
  return ok;
}
}  // namespace

int CheckBeforeStart(const AppOptions& o, bool display_reachable, std::vector<ScriptCommand>* script,
                     std::string* error) {
  script->clear();
  if (!o.script.empty() && !ReadScript(o.script, script, error)) return 2;
  if (!o.nmea.empty() && !Readable(o.nmea)) {
    *error = "--nmea " + o.nmea + ": cannot be read";
    return 2;
  }
  if (!o.gravity.empty() && !accelerometer::UseFile(o.gravity.c_str())) {
    *error = "--gravity " + o.gravity + ": cannot be read, or a line is not \"time x y z\"";
    return 2;
  }
  for (const ScriptCommand& c : *script) {
    if (c.op == ScriptOp::kNmea && o.nmea.empty()) {
      *error = o.script + ":" + std::to_string(c.line) + ": \"nmea\" needs --nmea FILE";
      script->clear();
      return 2;
    }
  }
  if (o.surface == AppOptions::kWindow && !display_reachable) {
    const char* display = std::getenv("DISPLAY");
    *error = std::string("--window: no X display (DISPLAY ") +
             (display && *display ? "is \"" + std::string(display) + "\", which cannot be reached)" : "is not set)");
    script->clear();
    return 1;
  }
  return 0;
}

}  // namespace platform
