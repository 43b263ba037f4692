// What the program refuses before it starts anything, as a table.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/framework/input/accelerometer.linux.h"
#include "framework/pinwheel/platform/app.start.h"
#include "quillmoor/base/scripting/nmea.parser.h"

namespace {

using platform::AppOptions;

// Builds a folder of good, malformed, oversized and non-regular inputs, then runs CheckBeforeStart
// once per table row with fresh options and compares the status, the exact error text and whether
// a parsed script came back. The table's rows name those files, so the fixtures have to exist
// before the loop. The display answer is handed in as an argument, and DISPLAY itself shows up
// only in the wording of the window refusals.
TEST(AppStart, UnusableFilesAndAMissingDisplayAreRefusedBeforeTheStart) {
  filetest::TempDir dir;
  std::ofstream(dir / "good.script") << "wait 1\nnmea\n";
  std::ofstream(dir / "bad.script") << "wait 1\nfly 3\n";
  std::ofstream(dir / "boat.log") << "$GPGGA\n";
  std::ofstream(dir / "gravity.txt") << "0 0 -1 0\n1 1 0 0\n";
  std::ofstream(dir / "bad.gravity") << "0 0 -1\n";
  std::ofstream(dir / "shot.script") << "settle\nshot " << dir.path() << "/x.png\nshot " << dir.path()
                                     << "/none/x.png\n";
  // boat.log is a regular file used here as a folder, which has its own message, apart from the
  // one for a folder that does not exist.
  std::ofstream(dir / "file-shot.script") << "shot " << dir.path() << "/boat.log/x.png\n";
  // A plain open of a FIFO for reading blocks until a writer comes, and none ever does here, so a
  // reader that opened it that way would hang the test instead of failing it.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Each reader's bounds, one byte past them: a sparse file past the size,
  // a line one byte too long.
  const struct {
    // Prefix of the generated files: "script" gives script.big and script.long, the names the
    // table uses.
    const char* name;
    uint64_t bytes;
    size_t line;
  } bounded[] = {{"script", platform::kMaxScriptBytes, platform::kMaxScriptLineBytes},
                 {"nmea", kNmeaLogBounds.max_bytes, kNmeaLogBounds.max_line_bytes},
                 {"gravity", accelerometer::kReadingsFileBounds.max_bytes,
                  accelerometer::kReadingsFileBounds.max_line_bytes}};
  for (const auto& b : bounded) {
    // The temporary stream creates the file and closes it at the end of the statement; truncate
    // needs the file to exist and then extends it without writing its bytes.
    std::ofstream(dir / (std::string(b.name) + ".big"));
    ASSERT_EQ(truncate((dir / (std::string(b.name) + ".big")).c_str(), off_t(b.bytes + 1)), 0);
    std::ofstream(dir / (std::string(b.name) + ".long")) << "# first\n" << std::string(b.line + 1, '0') << "\n";
  }
  setenv("DISPLAY", ":99", 1);
  const std::string kFifo = ": expected a regular file, found a FIFO";
  const std::string kFolder = ": expected a regular file, found a folder";
  const std::string kZero = "/dev/zero: expected a regular file, found a character device";
  const struct {
    const char* what;
    std::vector<std::string> set;  // field=value, a value starting with '/' taken as it is
    // Passed to CheckBeforeStart as its display argument; the two window rows differ in this
    // alone, under the same DISPLAY value.
    bool display;
    // 0 for accepted, 2 for a file that cannot be used, 1 for a window without a display.
    int status;
    // Compared whole. The / binds tighter than +, so dir / "fifo" + kFifo is the path followed by
    // the reason.
    std::string error;
  } cases[] = {
      {"all good", {"script=good.script", "nmea=boat.log", "gravity=gravity.txt"}, false, 0, ""},
      {"missing script", {"script=none.script"}, false, 2,
       dir / "none.script: cannot be read: No such file or directory"},
      {"script as a folder", {"script=."}, false, 2, dir / "." + kFolder},
      {"script as a FIFO", {"script=fifo"}, false, 2, dir / "fifo" + kFifo},
      {"script as /dev/zero", {"script=/dev/zero"}, false, 2, kZero},
      {"script too large", {"script=script.big"}, false, 2,
       dir / "script.big: expected at most 1048576 bytes, found 1048577"},
      {"script line too long", {"script=script.long"}, false, 2,
       dir / "script.long:2: expected a line of at most 1024 bytes, found 1025"},
      {"bad script line",
       {"script=bad.script"},
       false,
       2,
       dir / "bad.script:2: expected a command (wait, settle, down, move, up, tap, doubletap, hold, drag, drag2, pinch, "
             "key, toggle, location, nmea, gravity, shot, print or quit), found \"fly\""},
      {"nmea without a log, nor one in the world",
       {"script=good.script"},
       false,
       2,
       dir / "good.script:2: \"nmea\" needs --nmea FILE or the world's receiver log (" + dir / "world.log" +
           ": cannot be read: No such file or directory)"},
      {"missing log", {"nmea=none.log"}, false, 2,
       "--nmea " + (dir / "none.log") + ": cannot be read: No such file or directory"},
      {"log as a folder", {"nmea=."}, false, 2, "--nmea " + (dir / ".") + kFolder},
      {"log as a FIFO", {"nmea=fifo"}, false, 2, "--nmea " + (dir / "fifo") + kFifo},
      {"log as /dev/zero", {"nmea=/dev/zero"}, false, 2, "--nmea " + kZero},
      {"log too large", {"nmea=nmea.big"}, false, 2,
       "--nmea " + (dir / "nmea.big") + ": expected at most 67108864 bytes, found 67108865"},
      // A receiver log is read sentence by sentence: a long line is skipped.
      {"log with a long line", {"nmea=nmea.long"}, false, 0, ""},
      {"missing gravity", {"gravity=none.txt"}, false, 2,
       "--gravity " + (dir / "none.txt") + ": cannot be read: No such file or directory"},
      {"gravity as a folder", {"gravity=."}, false, 2, "--gravity " + (dir / ".") + kFolder},
      {"gravity as a FIFO", {"gravity=fifo"}, false, 2, "--gravity " + (dir / "fifo") + kFifo},
      {"gravity as /dev/zero", {"gravity=/dev/zero"}, false, 2, "--gravity " + kZero},
      {"gravity too large", {"gravity=gravity.big"}, false, 2,
       "--gravity " + (dir / "gravity.big") + ": expected at most 16777216 bytes, found 16777217"},
      {"gravity line too long", {"gravity=gravity.long"}, false, 2,
       "--gravity " + (dir / "gravity.long") + ":2: expected a line of at most 1024 bytes, found 1025"},
      {"bad gravity", {"gravity=bad.gravity"}, false, 2,
       "--gravity " + (dir / "bad.gravity") + ":1: expected \"time x y z\""},
      {"a shot into a missing folder", {"script=shot.script"}, false, 2,
       dir / "shot.script:3: shot " + dir / "none/x.png: the folder " + dir / "none does not exist"},
      {"a shot into a file", {"script=file-shot.script"}, false, 2,
       dir / "file-shot.script:1: shot " + dir / "boat.log/x.png: " + dir / "boat.log is not a folder"},
      {"window without a display", {"window"}, false, 1,
       "--window: no X display (DISPLAY is \":99\", which cannot be reached)"},
      {"window with a display", {"window"}, true, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppOptions o;
    for (const std::string& s : c.set) {
      // For "window", find gives npos and npos + 1 wraps to 0, so value is the whole word; no file
      // option takes it.
      std::string value = s.substr(s.find('=') + 1);
      if (value[0] != '/') value = dir / value;
      if (s.rfind("script=", 0) == 0) o.script = value;
      if (s.rfind("nmea=", 0) == 0) o.nmea = value;
      if (s.rfind("gravity=", 0) == 0) o.gravity = value;
      if (s == "window") o.surface = AppOptions::kWindow;
    }
    std::vector<platform::ScriptCommand> script;
    std::string error;
    EXPECT_EQ(platform::CheckBeforeStart(&o, dir / "world.log", c.display, &script, &error), c.status);
    EXPECT_EQ(error, c.error);
    // A script comes back only from an accepted row that named one: bad.script yields nothing
    // although its first line is valid.
    EXPECT_EQ(script.empty(), c.status != 0 || o.script.empty());
  }
  // The same refusal words its reason differently when the variable is absent rather than set to
  // an unreachable display.
  unsetenv("DISPLAY");
  AppOptions o;
  o.surface = AppOptions::kWindow;
  std::vector<platform::ScriptCommand> script;
  std::string error;
  EXPECT_EQ(platform::CheckBeforeStart(&o, dir / "world.log", false, &script, &error), 1);
  EXPECT_EQ(error, "--window: no X display (DISPLAY is not set)");
}

// A script that replays a log without --nmea replays the world's.
TEST(AppStart, TheWorldsReceiverLogIsTheDefaultReplay) {
  filetest::TempDir dir;
  std::ofstream(dir / "replay.script") << "nmea\nwait 3\n";
  std::ofstream(dir / "world.log") << "$GPGGA\n";
  std::ofstream(dir / "own.log") << "$GPGGA\n";
  std::vector<platform::ScriptCommand> script;
  std::string error;
  AppOptions o;
  o.script = dir / "replay.script";
  ASSERT_EQ(platform::CheckBeforeStart(&o, dir / "world.log", false, &script, &error), 0) << error;
  // The check writes the chosen log into the options it is given, which is why it takes them by
  // pointer.
  EXPECT_EQ(o.nmea, dir / "world.log");
  // The world's log still exists, so this shows that a log named in the options wins over it.
  o.nmea = dir / "own.log";
  ASSERT_EQ(platform::CheckBeforeStart(&o, dir / "world.log", false, &script, &error), 0) << error;
  EXPECT_EQ(o.nmea, dir / "own.log");
  // Without "nmea" in the script nothing is replayed.
  std::ofstream(dir / "still.script") << "wait 3\n";
  // Fresh options, because o.nmea already holds a path from the checks above.
  AppOptions still;
  still.script = dir / "still.script";
  ASSERT_EQ(platform::CheckBeforeStart(&still, dir / "world.log", false, &script, &error), 0) << error;
  // world.log is present here too, so the empty path comes from the script having no "nmea"
  // command, not from a missing file.
  EXPECT_EQ(still.nmea, "");
}

}  // namespace
