// Scripts run between ticks: which touches, keys and prints each tick
// brings, read from a recording engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/script.runner.h"
#include "framework/pinwheel/platform/test/recording.engine.h"

namespace {

using namespace platform;

// Runs whole scripts through the parser, ScriptRunner, AppDelegate and LocationSource, with a
// recording engine and a fake host at the edges. Both push into one list, so their calls keep the
// order in which they happened. RunScript empties that list before each step and joins what the
// step added into one string, so a test reads a script as a row of ticks, beside its final error
// and printed text. The host's list pointer must be set before the first step.
struct Host : ScriptHost {
  // True for wanted_ticks calls, then false: at 1 it returns true and leaves 0, and the comparison
  // stops the count from going below 0.
  bool FrameWanted() override { return wanted_ticks > 0 && wanted_ticks--; }
  // A failed shot is recorded like any other; the one refused name lets a script reach the
  // runner's write error.
  bool Shot(const std::string& path) override {
    calls->push_back("shot " + path);
    return path != "unwritable.png";
  }
  void PrintCamera() override { calls->push_back("print camera"); }
  void PrintTarget(double x, double y) override {
    calls->push_back("print target " + std::to_string(int(x)) + " " + std::to_string(int(y)));
  }
  int wanted_ticks = 0;
  std::vector<std::string>* calls = nullptr;
};

struct Outcome {
  std::vector<std::string> ticks;  // per tick, the calls joined by "; "
  std::string error;
  std::string out;
};

// The engine is declared before the delegate and host that hold pointers to it, so it outlives
// both.
Outcome RunScript(const std::string& text, int wanted_ticks = 0) {
  platformtest::RecordingEngine engine;
  std::ostringstream out;
  AppDelegate delegate(&out, "http://localhost", "");
  delegate.Launched(&engine);
  std::vector<Fix> fixes;
  LocationSource location([&](const Fix& f) { delegate.OnLocation(f); });
  Host host;
  host.wanted_ticks = wanted_ticks;
  host.calls = &engine.calls;
  std::vector<ScriptCommand> commands;
  std::string error;
  EXPECT_TRUE(ParseScript("t", text.data(), text.size(), &commands, &error)) << error;
  ScriptRunner runner(commands, &delegate, &location, &host, &out);
  Outcome run;
  // Drops anything written during launch, leaving run.out with the script's output alone.
  out.str("");
  // The cap ends a script that would run on forever. It must stay above the 3002 ticks of the
  // settle that gives up.
  for (int tick = 0; tick < 4000; ++tick) {
    engine.calls.clear();
    const bool more = runner.Step();
    // Tick N's work takes N ms.
    runner.TickTook(uint64_t(tick) * 1000);
    std::string joined;
    for (const std::string& c : engine.calls) joined += (joined.empty() ? "" : "; ") + c;
    run.ticks.push_back(joined);
    // Tested after the push, so the step that returns false counts as a tick too: a tap gives
    // began, ended and an empty third entry.
    if (!more) break;
  }
  run.error = runner.Error();
  run.out = out.str();
  return run;
}

using Ticks = std::vector<std::string>;

// A drag divides its distance by its tick count: 100 to 200 in 4 ticks is dx=25, and 200 to 180 is
// dy=-5. Two-finger gestures begin at z=100, so "pinch 12 2" passes 106 and 112, while "pinch -200
// 1" stops at 2 instead of going negative.
TEST(ScriptRunner, GesturesSpreadTheirTouchesOverTicks) {
  const struct {
    const char* script;
    Ticks ticks;
  } cases[] = {
      {"drag 100 200 200 180 4",
       {"TouchesBegan n=1 x=100 y=200", "TouchesMoved dx=25 dy=-5 n=1 x=125 y=195",
        "TouchesMoved dx=25 dy=-5 n=1 x=150 y=190", "TouchesMoved dx=25 dy=-5 n=1 x=175 y=185",
        "TouchesMoved dx=25 dy=-5 n=1 x=200 y=180", "TouchesEnded n=1 x=200 y=180", ""}},
      {"tap 10 20", {"TouchesBegan n=1 x=10 y=20", "TouchesEnded n=1 x=10 y=20", ""}},
      {"doubletap 10 20",
       {"TouchesBegan n=1 x=10 y=20", "TouchesEnded n=1 x=10 y=20",
        "DoubleTap cur.x=10 cur.y=20 n=1 prev.x=10 prev.y=20; TouchesBegan cur.x=10 cur.y=20 n=1 prev.x=10 prev.y=20",
        "TouchesEnded n=1 x=10 y=20", ""}},
      {"drag2 10 4 1", {"TouchesBegan n=2 z=100", "TouchesMoved dx2=10 dy2=4 n=2 z=100", "TouchesEnded n=2", ""}},
      {"pinch 12 2",
       {"TouchesBegan n=2 z=100", "TouchesMoved dz=6 n=2 z=106", "TouchesMoved dz=6 n=2 z=112", "TouchesEnded n=2", ""}},
      {"pinch -200 1", {"TouchesBegan n=2 z=100", "TouchesMoved dz=-98 n=2 z=2", "TouchesEnded n=2", ""}},
      {"down 1 2\nmove 3 2\nup 3 2", {"TouchesBegan n=1 x=1 y=2", "TouchesMoved dx=2 n=1 x=3 y=2", "TouchesEnded n=1 x=3 y=2", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const Outcome run = RunScript(c.script);
    EXPECT_EQ(run.ticks, c.ticks);
    EXPECT_EQ(run.error, "");
  }
  // A one-second hold lifts the finger 25 ticks after it went down.
  const Outcome hold = RunScript("hold 160 230 1.0");
  // Down in tick 0, 24 empty ticks, up in tick 25 and the closing empty step make 27. Asserted
  // because the lines below index the list.
  ASSERT_EQ(hold.ticks.size(), 27u);
  EXPECT_EQ(hold.ticks[0], "TouchesBegan n=1 x=160 y=230");
  for (size_t i = 1; i < 25; ++i) EXPECT_EQ(hold.ticks[i], "") << i;
  EXPECT_EQ(hold.ticks[25], "TouchesEnded n=1 x=160 y=230");
}

TEST(ScriptRunner, WaitSettleAndTheCommandsOfOneTick) {
  // Three ticks pass empty, then the remaining commands share the fourth: "wait 0" takes no tick,
  // and quit keeps the last print from running.
  const Outcome wait = RunScript("wait 3\nprint camera\nkey locate\nprint target 5 6\nwait 0\nquit\nprint camera");
  EXPECT_EQ(wait.ticks, (Ticks{"", "", "", "print camera; fly; print target 5 6"}));

  // Settle holds the script while frames are wanted (5 ticks here).
  const Outcome settle = RunScript("settle\nshot a.png", 5);
  EXPECT_EQ(settle.ticks, (Ticks{"", "", "", "", "", "shot a.png"}));
  // The host wants frames for far longer than the limit, so the count is one tick of wait, the
  // full settle allowance and the tick that reports the error.
  const Outcome never = RunScript("wait 1\nsettle\nquit", 1 << 30);
  EXPECT_EQ(never.ticks.size(), size_t(1 + ScriptRunner::kMaxSettleTicks + 1));
  EXPECT_EQ(never.error, "script line 2: still moving after 3000 ticks");

  // The clock counts the ticks the script has seen, against the monotonic
  // clock in seconds, and the longest tick's work since the line before
  // (here the tick before its own, which is not over: each took longer than
  // the one before).
  const Outcome clock = RunScript("print clock\nwait 3\nprint clock\nprint clock");
  long ticks[3] = {};
  double seconds[3] = {}, longest[3] = {};
  ASSERT_EQ(std::sscanf(clock.out.c_str(),
                        "clock: %ld ticks, %lf s, longest tick %lf ms\nclock: %ld ticks, %lf s, longest tick %lf ms\n"
                        "clock: %ld ticks, %lf s, longest tick %lf ms\n",
                        &ticks[0], &seconds[0], &longest[0], &ticks[1], &seconds[1], &longest[1], &ticks[2],
                        &seconds[2], &longest[2]),
            9)
      << clock.out;
  EXPECT_EQ(ticks[0], 1);
  EXPECT_EQ(ticks[1], long(clock.ticks.size()));
  EXPECT_GT(seconds[0], 0);
  EXPECT_GE(seconds[1], seconds[0]);
  EXPECT_EQ(longest[0], 0);
  // The second line prints in tick 3, when ticks 0, 1 and 2 have reported 0, 1 and 2 ms. Printing
  // starts the maximum afresh, so the third line, in the same tick, shows 0.
  EXPECT_EQ(longest[1], 2);
  EXPECT_EQ(longest[2], 0);  // none since the line before

  const Outcome shot = RunScript("shot unwritable.png\nquit");
  EXPECT_EQ(shot.error, "script line 1: the shot unwritable.png could not be written");
  // The line parses; it fails only when run, since the location source here was given no log.
  const Outcome nmea = RunScript("nmea");
  EXPECT_EQ(nmea.error, "script line 1: \"nmea\" needs a log with fixes (--nmea FILE)");
}

TEST(ScriptRunner, KeysTogglesFixesAndPrints) {
  const Outcome run = RunScript(
      "location 5.3 52.8 10\nlocation 5.3 52.8\nkey info\ntoggle cities\nprint views\nkey back\nprint toolbar\n"
      "gravity 1 0 0\nkey view");
  // None of the nine commands takes a tick, so all their engine calls land in one entry.
  EXPECT_EQ(run.ticks, (Ticks{"fix 5,52,inf; lost; enable 1 off of 1; gravity 1.000 0.000 0.000; toggle mode"}));
  EXPECT_EQ(run.out,
            "toolbar: locate view-down info\n"
            "view: 1 Settings: Borders on, City Names on, Wikipedia Articles on\n"
            "view: 1 Settings: Borders on, City Names off, Wikipedia Articles on\n"
            "views: 1 Settings: Borders on, City Names off, Wikipedia Articles on\n"
            "view: 0 Quillmoor [locate view-down info] network off\n"
            "toolbar: locate view-down info network off\n");
}

}  // namespace
