#pragma once
// The run loop's test bench: a recording engine that can raise a signal
// from inside a frame, a host that settles on request and is told of each
// tick, and the delegate, location source and script around them. Main
// thread only.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/app.loop.h"
#include "framework/pinwheel/platform/test/recording.engine.h"

namespace platformtest {

using namespace platform;

struct Host : LoopHost, ScriptHost {
  bool ProcessWindowEvents() override { return true; }
  int WindowFd() override { return -1; }
  bool Settled() override { return ++settle_checks >= settle_after; }
  bool FrameWanted() override { return false; }
  bool Shot(const std::string&) override { return true; }
  void PrintCamera() override {}
  void PrintTarget(double, double) override {}
  void AfterTick() override {
    if (after_tick) after_tick();
  }
  std::function<void()> after_tick;
  int settle_checks = 0, settle_after = 1 << 30;
};

// Raises a signal from inside a frame, as a user's Ctrl-C would arrive, and
// tells another thread once a running loop has looked at it (its signal
// handlers are then in place).
struct SignallingEngine : platformtest::RecordingEngine {
  void RunOnce() override {
    RecordingEngine::RunOnce();
    if (++runs == raise_at) raise(SIGTERM);
  }
  bool FrameWanted() override {
    looked_at = true;
    return RecordingEngine::FrameWanted();
  }
  int runs = 0, raise_at = 0;
  std::atomic<bool> looked_at{false};
};

struct Fixture {
  explicit Fixture(const std::string& script_text = "") {
    delegate.Launched(&engine);
    if (!script_text.empty()) {
      std::string error;
      EXPECT_TRUE(ParseScript("s", script_text.data(), script_text.size(), &commands, &error)) << error;
      script = std::make_unique<ScriptRunner>(commands, &delegate, &location, &host, &out);
    }
  }
  int Run(LoopConfig config) {
    AppLoop loop(&delegate, &location, script.get(), &host);
    const int status = loop.Run(config);
    ticks = loop.Ticks();
    turns = loop.Turns();
    skipped = long(loop.Skipped());
    return status;
  }
  SignallingEngine engine;
  std::ostringstream out;
  AppDelegate delegate{&out, "http://localhost", ""};
  LocationSource location{[this](const Fix& f) { delegate.OnLocation(f); }};
  Host host;
  std::vector<ScriptCommand> commands;
  std::unique_ptr<ScriptRunner> script;
  long ticks = 0;
  long turns = 0;    // the shown screen's work between ticks
  long skipped = 0;  // deadlines the wall clock made the loop skip
};

}  // namespace platformtest
