// The application's script: what each line becomes, and every way a line is
// refused, with the file, the line and what was expected and found.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/platform/script.h"

namespace {

using platform::ScriptCommand;
using platform::ScriptOp;

// Checks the script parser from text and from files. Parse wraps ParseScript under a fixed file
// name and ignores its result, so the tests judge success by the commands returned and the error
// text. One table pairs each good line with its operation, line number, arguments and word;
// another pairs each bad text with its complete message, so rewording a message or adding a
// command name means changing the table. The last test goes through ReadScript, which adds the
// refusals that concern the file itself.
std::vector<ScriptCommand> Parse(const std::string& text, std::string* error) {
  std::vector<ScriptCommand> commands;
  platform::ParseScript("tour.script", text.data(), text.size(), &commands, error);
  return commands;
}

TEST(AppScript, EveryCommandWithItsArgumentsAndDefaults) {
  const std::string text =
      "# the start-up flight\n"
      "settle\n"
      "\n"
      "  wait 25   # one second\n"
      "down 10.5 20\r\n"
      "move 320 460\n"
      "up 0 0\n"
      "tap 1 2\n"
      "doubletap 160 230\n"
      "hold 160 230 1.0\n"
      "drag 100 200 200 200\n"
      "drag 100 200 200 200 3\n"
      "drag2 -10 4\n"
      "pinch 12 5\n"
      "key webforward\n"
      "toggle cities\n"
      "location -61.5 10.65\n"
      "location 5.31 52.85 4000\n"
      "nmea\n"
      "gravity 1 0 -0.5\n"
      "shot out/first.png\n"
      "print camera\n"
      "print target 160 230\n"
      "quit\n";
  std::string error;
  const std::vector<ScriptCommand> c = Parse(text, &error);
  // Stops here on a wrong count, because the loop below indexes c by the length of want.
  ASSERT_EQ(c.size(), 22u) << error;
  // Numbers go to args and names or paths to word; "print target 160 230" fills both. Optional
  // arguments left out of the script still appear in args with their defaults, such as the 0 that
  // ends the shorter location.
  struct Want {
    ScriptOp op;
    int line;
    std::vector<double> args;
    std::string word;
  };
  const std::vector<Want> want = {
      {ScriptOp::kSettle, 2, {}, ""},
      {ScriptOp::kWait, 4, {25}, ""},
      {ScriptOp::kDown, 5, {10.5, 20}, ""},
      {ScriptOp::kMove, 6, {320, 460}, ""},
      {ScriptOp::kUp, 7, {0, 0}, ""},
      {ScriptOp::kTap, 8, {1, 2}, ""},
      {ScriptOp::kDoubleTap, 9, {160, 230}, ""},
      {ScriptOp::kHold, 10, {160, 230, 1.0}, ""},
      {ScriptOp::kDrag, 11, {100, 200, 200, 200, platform::kDefaultGestureTicks}, ""},
      {ScriptOp::kDrag, 12, {100, 200, 200, 200, 3}, ""},
      {ScriptOp::kDrag2, 13, {-10, 4, platform::kDefaultGestureTicks}, ""},
      {ScriptOp::kPinch, 14, {12, 5}, ""},
      {ScriptOp::kKey, 15, {}, "webforward"},
      {ScriptOp::kToggle, 16, {}, "cities"},
      {ScriptOp::kLocation, 17, {-61.5, 10.65, 0}, ""},
      {ScriptOp::kLocation, 18, {5.31, 52.85, 4000}, ""},
      {ScriptOp::kNmea, 19, {}, ""},
      {ScriptOp::kGravity, 20, {1, 0, -0.5}, ""},
      {ScriptOp::kShot, 21, {}, "out/first.png"},
      {ScriptOp::kPrint, 22, {}, "camera"},
      {ScriptOp::kPrint, 23, {160, 230}, "target"},
      {ScriptOp::kQuit, 24, {}, ""},
  };
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c[i].op, want[i].op);
    EXPECT_EQ(c[i].line, want[i].line);
    // Compared exactly, so the parser must produce the same double as the compiler does for the
    // same decimal text.
    EXPECT_EQ(c[i].args, want[i].args);
    EXPECT_EQ(c[i].word, want[i].word);
  }
}

TEST(AppScript, BadLinesAreRefusedNamingFileLineExpectedAndFound) {
  // The text is a std::string, not a char pointer, so that one row can hold a NUL: its length of
  // 13 is 5 bytes for "quit" and its line feed, 6 for "wait 1", then the NUL and the last line
  // feed. Limits are tried just outside: x 321 against 320, and 1025 bytes against 1024, the line
  // feed not counted.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"settle\njump 1 2\n", "tour.script:2: expected a command (wait, settle, down, move, up, tap, doubletap, hold, "
                             "drag, drag2, pinch, key, toggle, location, nmea, gravity, shot, print or quit), found \"jump\""},
      {"tap 10\n", "tour.script:1: expected y after \"tap\", found the end of the line"},
      {"tap 10 abc\n", "tour.script:1: expected y (a number), found \"abc\""},
      {"tap 10 20 30\n", "tour.script:1: expected the end of the line, found \"30\""},
      {"tap 321 20\n", "tour.script:1: expected x from 0 to 320, found \"321\""},
      {"tap -1 20\n", "tour.script:1: expected x from 0 to 320, found \"-1\""},
      {"tap 10 inf\n", "tour.script:1: expected y (a number), found \"inf\""},
      {"tap 10 nan\n", "tour.script:1: expected y (a number), found \"nan\""},
      {"tap 0x10 5\n", "tour.script:1: expected x (a number), found \"0x10\""},
      {"tap 1e999 5\n", "tour.script:1: expected x (a number), found \"1e999\""},
      {"tap 10 20x\n", "tour.script:1: expected y (a number), found \"20x\""},
      {"wait 2.5\n", "tour.script:1: expected a tick count, a whole number from 0 to 1e+06, found \"2.5\""},
      {"drag 1 2 3 4 0\n", "tour.script:1: expected a tick count, a whole number from 1 to 10000, found \"0\""},
      {"location 181 0\n", "tour.script:1: expected a longitude from -180 to 180, found \"181\""},
      {"location 0 -90.5\n", "tour.script:1: expected a latitude from -90 to 90, found \"-90.5\""},
      {"key fly\n", "tour.script:1: expected locate, view, info, about, back, done, webback or webforward, found \"fly\""},
      {"key\n", "tour.script:1: expected locate, view, info, about, back, done, webback or webforward after \"key\", "
                "found the end of the line"},
      {"toggle roads\n", "tour.script:1: expected borders, cities or articles, found \"roads\""},
      {"print\n", "tour.script:1: expected camera, views, toolbar, target or clock after \"print\", found the end of the line"},
      {"print target 5\n", "tour.script:1: expected y after \"print\", found the end of the line"},
      {"print camera 5\n", "tour.script:1: expected the end of the line, found \"5\""},
      {"shot\n", "tour.script:1: expected a path after \"shot\", found the end of the line"},
      {"gravity 1 0 99\n", "tour.script:1: expected a gravity component in g from -16 to 16, found \"99\""},
      {"quit\nta\xffp 1 2\n", "tour.script:2: expected a command (wait, settle, down, move, up, tap, doubletap, hold, "
                              "drag, drag2, pinch, key, toggle, location, nmea, gravity, shot, print or quit), found "
                              "\"ta\\xffp\""},
      {std::string("quit\nwait 1\0\n", 13), "tour.script:2: expected text, found a NUL byte"},
      {"quit\n" + std::string(1025, 'a') + "\n", "tour.script:2: expected a line of at most 1024 bytes, found 1025"},
  };
  for (const auto& c : cases) {
    // Cut to 40 bytes so that the row with the overlong line doesn't flood a failure report.
    SCOPED_TRACE(c.text.substr(0, 40));
    std::string error;
    // Several rows begin with a valid settle or quit, so this also checks that a refusal returns
    // none of the commands read before the bad line.
    EXPECT_TRUE(Parse(c.text, &error).empty());
    EXPECT_EQ(error, c.error);
  }
  // The longest line allowed, a comment, is taken.
  std::string error;
  // The hash and 1023 letters make exactly 1024 bytes. The single command is the quit, which is
  // accepted without a line feed at its end.
  EXPECT_EQ(Parse("#" + std::string(1023, 'a') + "\nquit", &error).size(), 1u) << error;
}

TEST(AppScript, FilesThatCannotBeReadOrAreTooLargeAreRefused) {
  filetest::TempDir dir;
  std::vector<ScriptCommand> commands;
  std::string error;
  EXPECT_FALSE(platform::ReadScript(dir.path() + "/missing.script", &commands, &error));
  EXPECT_EQ(error, dir.path() + "/missing.script: cannot be read: No such file or directory");
  // The folder exists, so this refusal rests on what the path is and has its own message, unlike
  // the missing file above.
  EXPECT_FALSE(platform::ReadScript(dir.path(), &commands, &error));
  EXPECT_EQ(error, dir.path() + ": expected a regular file, found a folder");

  const std::string big = dir.path() + "/big.script";
  {
    // Binary mode keeps each line at 7 bytes on platforms that would otherwise widen the line
    // feed. The enclosing block closes the stream, which flushes it, before the file is read.
    std::ofstream out(big, std::ios::binary);
    const std::string line = "wait 1\n";
    // Writes while the bytes so far are within the limit, so it ends on the first line past it:
    // 149797 lines, 1048579 bytes, 3 over. Each line is valid, leaving size as the sole ground for
    // refusal.
    for (size_t n = 0; n * line.size() <= platform::kMaxScriptBytes; ++n) out << line;
  }
  EXPECT_FALSE(platform::ReadScript(big, &commands, &error));
  EXPECT_EQ(error, big + ": expected at most 1048576 bytes, found " + std::to_string(filetest::ReadFile(big).size()));
  // The same vector served all three refused reads, so none of them may leave a command behind.
  EXPECT_TRUE(commands.empty());

  const std::string good = dir.path() + "/good.script";
  // The temporary stream is destroyed at the end of this statement, so the file is complete before
  // the next one reads it.
  std::ofstream(good) << "wait 2\nquit\n";
  ASSERT_TRUE(platform::ReadScript(good, &commands, &error)) << error;
  EXPECT_EQ(commands.size(), 2u);
}

}  // namespace
