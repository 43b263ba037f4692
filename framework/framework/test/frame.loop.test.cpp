// The system object and its frame loop, driven through the exported C
// interface with a device that counts instead of drawing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/core/api/api.lock.h"
#include "framework/core/debug/log.h"
#include "framework/core/debug/socket.source.h"
#include "framework/core/global.h"
#include "framework/core/system/event.h"
#include "framework/framework/system/system.h"
#include "framework/framework/test/api.driver.h"
#include "framework/framework/test/null.device.h"
#include "framework/framework/window/window.linux.h"

namespace {

using apitest::Api;
using apitest::Object;

// Drives single frames with runOnce and checks what each one did through counters: Update and Idle
// events seen by subscribed handlers, and buffer swaps seen by the device. The fixture installs
// the device as global::gl before it calls initialize and makeWindow, then marks it bound so that
// frames reach SwapBuffers. The System object, the event subscriptions and the device outlive a
// single test, so counters and run state are put back around each one. Later tests check that
// handlers run with the API lock free, and exercise shutdown codes, journal output and terrain
// grid sizes directly.
struct CountingDevice : test::NullDevice {
  void SwapBuffers() override { ++swaps; }
  int swaps = 0;
};

int g_updates = 0;
int g_idles = 0;
void CountUpdate(handle::Handle, CallbackMap&) { ++g_updates; }
void CountIdle(handle::Handle, CallbackMap&) { ++g_idles; }

// initialize + makeWindow over a counting device; frames render once the
// device counts as bound.
class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One device serves the whole process, since global::gl still points to it after a test ends.
    // The local name hides the member, hence this->device below.
    static CountingDevice* device = new CountingDevice();
    this->device = device;
    global::gl = device;
    global::opengl_surf_size[0] = 64;
    global::opengl_surf_size[1] = 64;
    fw = api.Make("qmFramework");
    ASSERT_TRUE(api.Call(fw, "initialize", ""));
    ASSERT_TRUE(api.Call(fw, "makeWindow", "uu", 0u, 0u));
    GetSystem().SetDeviceBound(true);
    // The initialiser of a function-local static runs once, so later tests reuse these two
    // subscriptions. Subscribing again in every SetUp could count one event several times.
    static bool subscribed = [] {
      global::event_mgr->Subscribe("Update", Callback(&CountUpdate, handle::Handle()), 0);
      global::event_mgr->Subscribe("Idle", Callback(&CountIdle, handle::Handle()), 0);
      return true;
    }();
    (void)subscribed;
    // Cleared last, so that nothing counted during initialize or makeWindow leaks into a test's
    // expectations.
    g_updates = g_idles = 0;
    device->swaps = 0;
  }
  // The run mode, the wait time and the minimised flag live outside the fixture. Mode 1,
  // continuous with message processing, and a zero wait let the next test's first frame render.
  void TearDown() override {
    api.Call(fw, "setRunMode", "u", 1u);
    api.Call(fw, "waitForEvent", "f", 0.0);
    static_cast<window::Window*>(global::window)->SetMinimized(false);
  }
  // A failed ASSERT returns only from this helper; the calling test goes on with its next line.
  void Frame() { ASSERT_TRUE(api.Call(fw, "runOnce", "")); }

  Api api;
  Object fw;
  CountingDevice* device = nullptr;
};

// Mode 0 renders on request only. The first frame has no request, the two update calls before the
// second collapse into one render, and the third finds the request used up. Idle is published in
// all three, hence 3.
TEST_F(FrameLoopTest, NonContinuousModeRendersOnceForSeveralRequests) {
  ASSERT_TRUE(api.Call(fw, "setRunMode", "u", 0u));
  Frame();
  EXPECT_EQ(g_updates, 0);
  ASSERT_TRUE(api.Call(fw, "update", ""));
  ASSERT_TRUE(api.Call(fw, "update", ""));
  Frame();
  EXPECT_EQ(g_updates, 1);
  EXPECT_EQ(device->swaps, 1);
  Frame();  // only sleeps
  EXPECT_EQ(g_updates, 1);
  EXPECT_EQ(device->swaps, 1);
  EXPECT_EQ(g_idles, 3);
}

TEST_F(FrameLoopTest, WaitTimeStopsFramesButNotIdle) {
  ASSERT_TRUE(api.Call(fw, "waitForEvent", "f", 0.5));
  Frame();
  Frame();
  EXPECT_EQ(g_updates, 0);
  EXPECT_EQ(device->swaps, 0);
  EXPECT_EQ(g_idles, 2);
  // A wait of zero cancels the pending one, so the very next frame updates and swaps again.
  ASSERT_TRUE(api.Call(fw, "waitForEvent", "f", 0.0));
  Frame();
  EXPECT_EQ(g_updates, 1);
  EXPECT_EQ(device->swaps, 1);
}

TEST_F(FrameLoopTest, MinimisedWindowUpdatesWithoutRendering) {
  static_cast<window::Window*>(global::window)->SetMinimized(true);
  Frame();
  EXPECT_EQ(g_updates, 1);
  EXPECT_EQ(device->swaps, 0);
}

int g_startups = 0;
void CountStartup(handle::Handle, CallbackMap&) { ++g_startups; }

// Each pass changes the display depth and calls makeWindow again. Only a depth of 32 brings alpha
// bits; the last two components stay 24 and 8 throughout.
TEST_F(FrameLoopTest, MakeWindowUsesTheDisplayDepth) {
  struct Case {
    unsigned depth;
    int colour, alpha;
  } cases[] = {{16, 16, 0}, {24, 24, 0}, {32, 32, 8}};
  for (const Case& c : cases) {
    ASSERT_TRUE(api.Call(fw, "setDisplayResolution", "uuuu", 320u, 480u, c.depth, 0u));
    ASSERT_TRUE(api.Call(fw, "makeWindow", "uu", 0u, 0u));
    Vector4<uint8_t> format = global::window->GetPixelFormat();
    EXPECT_EQ(format.x, c.colour) << c.depth;
    EXPECT_EQ(format.y, c.alpha) << c.depth;
    EXPECT_EQ(format.z, 24) << c.depth;
    EXPECT_EQ(format.w, 8) << c.depth;
  }
  // Any other depth creates no window; the rest of the set-up runs all the same.
  global::event_mgr->Subscribe("Startup", Callback(&CountStartup, handle::Handle()), 0);
  // The 32 still read back is left from the last table row, which shows that depth 8 did not
  // replace the window. The Startup handler was subscribed after the table loop, so its count of 1
  // belongs to this makeWindow alone.
  ASSERT_TRUE(api.Call(fw, "setDisplayResolution", "uuuu", 320u, 480u, 8u, 0u));
  ASSERT_TRUE(api.Call(fw, "makeWindow", "uu", 0u, 0u));
  EXPECT_EQ(global::window->GetPixelFormat().x, 32);
  EXPECT_EQ(g_startups, 1);
  EXPECT_NE(global::gl, nullptr);
}

// ---- lock discipline ----

Api* g_api = nullptr;
Object g_fw;
int g_idle_calls = 0;
void IdleCallsBack(handle::Handle, CallbackMap&) {
  // The frame gave the lock up: a scripting call from here must not block.
  if (g_api->Call(g_fw, "getVersion", "")) ++g_idle_calls;
}

// Idle is published once per frame, so two frames give two successful calls. A frame that kept the
// lock while publishing would block inside the handler instead.
TEST_F(FrameLoopTest, IdleHandlerMayCallTheInterface) {
  g_api = &api;
  g_fw = fw;
  global::event_mgr->Subscribe("Idle", Callback(&IdleCallsBack, handle::Handle()), 0);
  Frame();
  Frame();
  EXPECT_EQ(g_idle_calls, 2);
}

int g_callback_calls = 0;
// Starts as true so that a callback that never runs fails the check too.
bool g_lock_held_in_callback = true;
bool WidgetCallback(unsigned context, unsigned user, unsigned vector) {
  // Sampled before qmGetf, so the value describes the state in which the frame entered the
  // callback.
  g_lock_held_in_callback = HoldsApiLock();
  // Calling back in (the shell does) needs the lock to be free.
  qmGetf(context, vector, 1);
  // Counts only calls that carry the 77 given to setOnUpdate, which proves that the user word
  // comes through unchanged.
  g_callback_calls += user == 77 ? 1 : 0;
  return false;
}

TEST_F(FrameLoopTest, WidgetCallbackRunsWithTheLockFree) {
  // Functions of a position-independent test executable lie above 4 GiB: a
  // 32-bit word could not carry them, a pointer token can.
  ASSERT_GT(reinterpret_cast<uintptr_t>(&WidgetCallback), uintptr_t(0xFFFFFFFFu));
  Object root = api.Make("qmWidget");
  ASSERT_TRUE(api.Call(root, "bindToRoot", ""));
  ASSERT_TRUE(api.Call(root, "setOnUpdate", "uu", qmPointerToken(reinterpret_cast<const void*>(&WidgetCallback)), 77u));
  Frame();
  EXPECT_EQ(g_callback_calls, 1);
  EXPECT_FALSE(g_lock_held_in_callback);
}

// ---- shutdown and the journal ----

double g_code = -1;
void RecordCode(handle::Handle, CallbackMap& payload) { g_code = payload["code"].number(); }

// With no code set, Shutdown() returns -1 but the event carries 0. After Shutdown(-1) it returns
// -1 as well, yet the event carries 4294967295, which is -1 as an unsigned 32-bit number. Only the
// payload tells the two apart. Any other code, such as 3, is returned as it is.
TEST(SystemTest, ShutdownPublishesTheCode) {
  Api api;
  global::event_mgr->Subscribe("System.Shutdown", Callback(&RecordCode, handle::Handle()), 0);
  System& sys = GetSystem();
  EXPECT_EQ(sys.Shutdown(), -1);
  EXPECT_EQ(g_code, 0.0);
  sys.Shutdown(-1);
  EXPECT_EQ(sys.Shutdown(), -1);
  EXPECT_EQ(g_code, 4294967295.0);
  sys.Shutdown(3);
  EXPECT_EQ(sys.Shutdown(), 3);
  // GetSystem() hands out a shared object, so the exit request and its code are withdrawn before
  // other tests use it.
  sys.m_exit_requested = false;
  sys.m_exit_code = 0;
}

CallbackMap LogPayload(const char* msg, const char* src, unsigned sev, const char* thread) {
  CallbackMap p;
  p["msg"] = CallbackData(msg);
  p["src"] = CallbackData(src);
  p["sev"] = CallbackData(double(sev));
  p["thread"] = CallbackData(thread);
  return p;
}

TEST(SystemTest, JournalEntries) {
  Api api;
  System& sys = GetSystem();
  struct Case {
    const char* msg;
    const char* src;
    unsigned sev;
    const char* thread;
    std::string tail;  // the entry after "HH:MM:SS:mmmm" (or all of it for RAW)
  } cases[] = {
      {"raw text", "system", 8, "Main", "raw text"},
      {"msg\n", "", 1, "", " : INFO : msg\n"},
      {"up\n", "system", 3, "Main Thread", " : WARNING from \"system\" (Main Thread) : up\n"},
      // A socket's error: kept in the journal, not echoed.
      {"Sock Error #111: \"x\", \"Connection Refused\"\n", debug::kSocketSource, 8, "Main", ""},
  };
  for (const Case& c : cases) {
    CallbackMap payload = LogPayload(c.msg, c.src, c.sev, c.thread);
    testing::internal::CaptureStdout();
    sys.DebugLog(handle::Handle(), payload);
    std::string echoed = testing::internal::GetCapturedStdout();
    // Severity 8 is echoed without a timestamp, so the whole output is compared; for the socket's
    // error that means no output at all.
    if (c.sev == 8) {
      EXPECT_EQ(echoed, c.tail);
    } else {
      // The timestamp "HH:MM:SS:mmmm" is 13 characters long. The length is asserted first because
      // substr(13) throws on a shorter string.
      ASSERT_GE(echoed.size(), 13u);
      EXPECT_EQ(echoed[2], ':');
      EXPECT_EQ(echoed.substr(13), c.tail);
    }
  }
  // The last, the socket's error, is the journal's newest line.
  EXPECT_NE(sys.m_journal[0].find("Sock Error #111"), qm::string::npos);
  unsigned before = sys.m_journal.used_line_count();
  CallbackMap two = LogPayload("one\ntwo\n", "", 1, "");
  testing::internal::CaptureStdout();
  sys.DebugLog(handle::Handle(), two);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(sys.m_journal.used_line_count(), before + 2);
  EXPECT_NE(sys.m_journal[0].find("two"), qm::string::npos);
}

// The size is 2^level + 1 with the level held between 1 and 7: "5" gives 33, "0" is raised to 1
// and gives 3, and "8" is lowered to 7 and gives 129. Unreadable text ends at the lower bound, and
// huge values at the upper one.
TEST(SystemTest, TerrainGridLevelIsClamped) {
  struct Case {
    const char* lod;
    unsigned size;
  } cases[] = {{"0", 3},   {"1", 3},    {"abc", 3},  {"-3", 3},     {"5", 33},    {"7", 129},
               {"8", 129}, {"10", 129}, {"11", 129}, {"10.9", 129}, {"1e30", 129}};
  for (const Case& c : cases) EXPECT_EQ(framework::TerrainGridSize(c.lod), c.size) << c.lod;
}

}  // namespace
