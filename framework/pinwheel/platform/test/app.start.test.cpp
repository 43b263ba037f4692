// What the program refuses before it starts anything, as a table.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/platform/app.start.h"

namespace {

using platform::AppOptions;

TEST(AppStart, UnusableFilesAndAMissingDisplayAreRefusedBeforeTheStart) {
  filetest::TempDir dir;
  std::ofstream(dir / "good.script") << "wait 1\nnmea\n";
  std::ofstream(dir / "bad.script") << "wait 1\nfly 3\n";
  std::ofstream(dir / "boat.log") << "$GPGGA\n";
  std::ofstream(dir / "gravity.txt") << "0 0 -1 0\n1 1 0 0\n";
  std::ofstream(dir / "bad.gravity") << "0 0 -1\n";
  setenv("DISPLAY", ":99", 1);
  const struct {
    const char* what;
    std::vector<std::string> set;  // field=value
    bool display;
    int status;
    std::string error;
  } cases[] = {
      {"all good", {"script=good.script", "nmea=boat.log", "gravity=gravity.txt"}, false, 0, ""},
      {"missing script", {"script=none.script"}, false, 2, dir / "none.script: cannot be read"},
      {"script as a folder", {"script=."}, false, 2, dir / ".: cannot be read"},
      {"bad script line",
       {"script=bad.script"},
       false,
       2,
       dir / "bad.script:2: expected a command (wait, settle, down, move, up, tap, doubletap, hold, drag, drag2, pinch, "
             "key, toggle, location, nmea, gravity, shot, print or quit), found \"fly\""},
      {"nmea without a log", {"script=good.script"}, false, 2, dir / "good.script:2: \"nmea\" needs --nmea FILE"},
      {"missing log", {"nmea=none.log"}, false, 2, "--nmea " + (dir / "none.log") + ": cannot be read"},
      {"log as a folder", {"nmea=."}, false, 2, "--nmea " + (dir / ".") + ": cannot be read"},
      {"missing gravity", {"gravity=none.txt"}, false, 2,
       "--gravity " + (dir / "none.txt") + ": cannot be read, or a line is not \"time x y z\""},
      {"bad gravity", {"gravity=bad.gravity"}, false, 2,
       "--gravity " + (dir / "bad.gravity") + ": cannot be read, or a line is not \"time x y z\""},
      {"window without a display", {"window"}, false, 1,
       "--window: no X display (DISPLAY is \":99\", which cannot be reached)"},
      {"window with a display", {"window"}, true, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppOptions o;
    for (const std::string& s : c.set) {
      const std::string value = s.substr(s.find('=') + 1);
      if (s.rfind("script=", 0) == 0) o.script = dir / value;
      if (s.rfind("nmea=", 0) == 0) o.nmea = dir / value;
      if (s.rfind("gravity=", 0) == 0) o.gravity = dir / value;
      if (s == "window") o.surface = AppOptions::kWindow;
    }
    std::vector<platform::ScriptCommand> script;
    std::string error;
    EXPECT_EQ(platform::CheckBeforeStart(o, c.display, &script, &error), c.status);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(script.empty(), c.status != 0 || o.script.empty());
  }
  unsetenv("DISPLAY");
  AppOptions o;
  o.surface = AppOptions::kWindow;
  std::vector<platform::ScriptCommand> script;
  std::string error;
  EXPECT_EQ(platform::CheckBeforeStart(o, false, &script, &error), 1);
  EXPECT_EQ(error, "--window: no X display (DISPLAY is not set)");
}

}  // namespace
