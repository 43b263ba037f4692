// Frames on the engine thread: "runInThread" and "exit" from the caller's
// thread, without a device (no GL here).
#include <gtest/gtest.h>

#include <atomic>

#include "framework/core/global.h"
#include "framework/core/system/event.h"
#include "framework/framework/system/system.h"
#include "framework/framework/test/api.driver.h"

namespace {

using apitest::Api;
using apitest::Object;

std::atomic<int> g_frames{0};
void CountFrame(handle::Handle, CallbackMap&) { ++g_frames; }

TEST(EngineThreadTest, ExitFromTheCallerStopsTheLoopWithoutDeadlock) {
  Api api;
  Object fw = api.Make("qmFramework");
  ASSERT_TRUE(api.Call(fw, "initialize", ""));
  global::event_mgr->Subscribe("Update", Callback(&CountFrame, handle::Handle()), 0);
  ASSERT_TRUE(api.Call(fw, "runInThread", "*", "normal"));
  ASSERT_TRUE(api.Call(fw, "isThreadRunning", ""));
  EXPECT_EQ(api.Integer(), 1u);
  // Frames run on the engine thread, taking the API lock between our calls.
  while (g_frames.load() < 3) {
    ASSERT_TRUE(api.Call(fw, "getTime", ""));
  }
  // "exit" waits for the engine thread's shutdown while holding the API lock
  // for its call: the wait must give the lock up.
  ASSERT_TRUE(api.Call(fw, "exit", ""));
  ASSERT_TRUE(api.Call(fw, "isThreadRunning", ""));
  EXPECT_EQ(api.Integer(), 0u);
  int after = g_frames.load();
  ASSERT_TRUE(api.Call(fw, "getTime", ""));
  EXPECT_EQ(g_frames.load(), after);
}

}  // namespace
