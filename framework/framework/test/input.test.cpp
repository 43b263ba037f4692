// Input devices, the input-name table and the input scripting classes.
#include "framework/framework/input/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "framework/core/global.h"
#include "framework/core/system/clock.h"
#include "framework/core/system/event.h"
#include "framework/framework/input/accelerometer.linux.h"
#include "framework/framework/input/input.api.h"
#include "framework/framework/input/input.names.h"
#include "framework/framework/test/api.driver.h"

namespace {

using apitest::Api;
using apitest::Object;

// Several indices sit at the seams of the table: 15 is the last mouse name and 16 the first
// keyboard name. An entry added or dropped before a seam shifts the names after it and fails here.
// The scripting class must agree with the table: 182 names, the last at index 181.
TEST(InputNamesTest, SpotChecks) {
  struct Case {
    unsigned index;
    const char* name;
  } cases[] = {{0, "desktop_position_x"},   {15, "mouse_7"},          {16, "keyboard_0"},
               {51, "keyboard_z"},          {63, "keyboard_f12"},     {99, "keyboard_aposthrope"},
               {102, "keyboard_tilde"},     {118, "numpad_period"},   {130, "joystick_pov3"},
               {162, "joystick_button_31"}, {167, "wiimote_accel_x"}, {181, "wiimote_pointer_size"}};
  for (const Case& c : cases) EXPECT_STREQ(InputPrimitiveStringNames[c.index], c.name) << c.index;
  Api api;
  Object manager = api.Make("qmInputManager");
  ASSERT_TRUE(api.Call(manager, "getConstantCount", ""));
  EXPECT_EQ(api.Integer(), 182u);
  ASSERT_TRUE(api.Call(manager, "getConstantName", "u", 181u));
  EXPECT_EQ(api.String(), "wiimote_pointer_size");
  // Past the table: no result and no message (a false return without error).
  api.Call(manager, "getConstantName", "u", 182u);
  EXPECT_EQ(api.ResultType(), QM_RESULT_NONE);
  EXPECT_EQ(api.Error(), "");
}

// For a zone d between 0 and 1 the rest of the range is stretched back to full scale: 0.6 with d =
// 0.2 gives (0.6 - 0.2) / (1 - 0.2) = 0.5, and 1.5 would give 1.625 but is held at 1. With d
// outside that range the zone is only subtracted from the magnitude: -2.0 with 1.5 gives -0.5, and
// 0.3 with -0.1 gives 0.4. The sign is kept, and a NaN zone gives 0.
TEST(InputDeadZoneTest, Table) {
  struct Case {
    double v, d, expected;
  } cases[] = {{0.6, 0.2, 0.5},   {-0.6, 0.2, -0.5}, {-0.1, 0.2, 0.0},     {1.5, 0.2, 1.0}, {0.3, 1.5, 0.0},
               {-2.0, 1.5, -0.5}, {0.3, -0.1, 0.4},  {-0.05, -0.1, -0.15}, {0.7, NAN, 0.0}};
  for (const Case& c : cases) EXPECT_NEAR(InputDeadZone(c.v, c.d), c.expected, 1e-12) << c.v << " " << c.d;
}

TEST(InputDevicesTest, LookupsAndPrimitiveRanges) {
  Input input;
  input.Init(nullptr);
  EXPECT_EQ(input.GetKeyboardCount(), 0u);
  int dummy_window = 0;
  // Init needs a non-null window before it makes devices. The int is only an address to pass, so
  // nothing in this test may call through it as a window.
  input.Init(reinterpret_cast<IWindow*>(&dummy_window));
  EXPECT_EQ(input.GetKeyboardCount(), 1u);
  EXPECT_EQ(input.GetKeyboard(1), nullptr);
  EXPECT_EQ(input.GetWiiRemote(0), nullptr);
  EXPECT_EQ(input.GetWiiRemoteCount(), 0u);
  input.Init(reinterpret_cast<IWindow*>(&dummy_window));
  EXPECT_EQ(input.GetAccelerometerCount(), 2u);

  auto* keyboard = static_cast<Keyboard*>(input.GetKeyboard(0));
  keyboard->SetKey(0, true, false);
  // Primitive indices are global across devices: key 0 is read as 16, the index of keyboard_0. An
  // index that belongs to another device, such as 15 (mouse_7), reads as zeros and not as an
  // error.
  EXPECT_EQ(keyboard->Get(16), InputDevice::Value(1, 0));
  EXPECT_EQ(keyboard->Get(15), InputDevice::Value(0, 0));
  EXPECT_EQ(keyboard->Get(119), InputDevice::Value(0, 0));

  auto* mouse = static_cast<Mouse*>(input.GetMouse(0));
  mouse->current.buttons = 0xFF;
  mouse->current.absolute_y = 7;
  EXPECT_EQ(mouse->Get(15), InputDevice::Value(0, 0));
  EXPECT_EQ(mouse->Get(8), InputDevice::Value(1, 0));
  // Only the current state was written, so the change since the previous one equals the value
  // itself, 7.
  EXPECT_EQ(mouse->Get(3), InputDevice::Value(7, 7));

  auto* acc = static_cast<Accelerometer*>(input.GetAccelerometer(0));
  acc->OnReading(0.1, 0, -1);
  acc->OnReading(0.2, 0, -1);
  // 0.2f is exactly twice 0.1f, so the step between the two readings can be compared without a
  // tolerance.
  EXPECT_EQ(acc->Get(167), InputDevice::Value(0.2f, 0.1f));
  // 166 and 170 lie on either side of the three acceleration axes and must not pick up a reading.
  EXPECT_EQ(acc->Get(166), InputDevice::Value(0, 0));
  EXPECT_EQ(acc->Get(170), InputDevice::Value(0, 0));
}

// Pump is never given the device, yet acc changes: the source finds the live accelerometers itself
// and returns how many readings it delivered.
TEST(AccelerometerSourceTest, FileReadingsArriveByTime) {
  Accelerometer acc("file");
  // Named per process: builds in other folders may run this test at the same time.
  std::string path = testing::TempDir() + "accel." + std::to_string(getpid()) + ".txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Each row is a time in seconds followed by x, y and z. The comment row and the blank row must
  // be skipped, which leaves two readings, at 0.0 and 0.5.
  std::fputs("# time x y z\n0.0 0.1 -1 0\n\n0.5 0.2 -1 0\n", f);
  std::fclose(f);
  ASSERT_TRUE(accelerometer::UseFile(path));
  EXPECT_EQ(accelerometer::Pump(0.1), 1u);
  EXPECT_EQ(acc.Get(167).first, 0.1f);
  // The reading at 0.5 is not due yet; the next call goes past it.
  EXPECT_EQ(accelerometer::Pump(0.2), 0u);
  EXPECT_EQ(accelerometer::Pump(1.0), 1u);
  EXPECT_EQ(acc.Get(167), InputDevice::Value(0.2f, 0.1f));
  // A malformed line leaves the source as it was; so does a number that is
  // not finite (a time of NaN cannot be put in order).
  for (const char* bad : {"0.0 1 2\n", "nan 0 -1 0\n0.5 0 -1 0\n", "0.1 inf -1 0\n", "0.1 0 -nan 0\n"}) {
    f = std::fopen(path.c_str(), "w");
    std::fputs(bad, f);
    std::fclose(f);
    // One bad row refuses the whole file, even when a good row follows it as in the second case.
    // Standard number parsing accepts "nan" and "inf", so a successful parse alone is not enough.
    EXPECT_FALSE(accelerometer::UseFile(path)) << bad;
  }
  EXPECT_FALSE(accelerometer::UseFile(path + ".missing"));
  accelerometer::UseUpright();
  // The upright source needs no time to pass: it delivers a reading at time 0, with y at -1.
  EXPECT_EQ(accelerometer::Pump(0), 1u);
  EXPECT_EQ(acc.Get(168).first, -1.0f);
  accelerometer::UseSilent();
  EXPECT_EQ(accelerometer::Pump(100), 0u);
}

TEST(AccelerometerSourceTest, TheWindowPumpsReadingsBetweenFrames) {
  Api api;
  Object fw = api.Make("qmFramework");
  ASSERT_TRUE(api.Call(fw, "initialize", ""));
  ASSERT_TRUE(api.Call(fw, "makeWindow", "uu", 0u, 0u));
  auto* acc = global::input->GetAccelerometer(0);
  ASSERT_NE(acc, nullptr);
  // The clock is pinned before the queue is installed, so only the Advance calls below move time.
  // It counts microseconds: two steps of 500000 make the 1.0 second at which the second reading
  // falls due.
  core::Clock::Set(1000000000ull);
  accelerometer::UseQueue({{0.0, 0.25, -1, 0}, {1.0, 0.5, -1, 0}});
  ASSERT_TRUE(api.Call(fw, "processMessages", ""));
  EXPECT_EQ(acc->Get(167).first, 0.25f);
  core::Clock::Advance(500000);
  ASSERT_TRUE(api.Call(fw, "runOnce", ""));  // a frame processes messages too
  EXPECT_EQ(acc->Get(167).first, 0.25f);
  core::Clock::Advance(500000);
  ASSERT_TRUE(api.Call(fw, "runOnce", ""));
  EXPECT_EQ(acc->Get(167), InputDevice::Value(0.5f, 0.25f));
  // Clock and source are global, so both are put back; a pinned clock would otherwise carry over
  // into later tests.
  core::Clock::UseSystem();
  accelerometer::UseSilent();
}

// The scripting classes over a framework with a window (default devices).
class InputApiTest : public ::testing::Test {
 protected:
  // The window comes before the manager's devices are used, because input devices are made only
  // once there is a window. If an ASSERT fails here, gtest skips the test body.
  void SetUp() override {
    Object fw = api.Make("qmFramework");
    ASSERT_TRUE(api.Call(fw, "initialize", ""));
    ASSERT_TRUE(api.Call(fw, "makeWindow", "uu", 0u, 0u));
    manager = api.Make("qmInputManager");
  }
  // A getter returns a bare handle, so the Object is put together by hand with the class id of
  // qmInput. The getter succeeds even for a missing device; the error comes only when the returned
  // object is used, as with accelerometer 5 below.
  Object Device(const char* getter, unsigned index) {
    EXPECT_TRUE(api.Call(manager, getter, "u", index));
    Object o;
    o.handle = api.ObjectResult();
    o.cls = api.ClassId("qmInput");
    return o;
  }
  Api api;
  Object manager;
};

TEST_F(InputApiTest, DeviceNamesAndMissingDevices) {
  EXPECT_FALSE(api.Call(manager, "getWiiRemoteName", "u", 0u));
  EXPECT_EQ(api.Error(), "Invalid device number");
  ASSERT_TRUE(api.Call(manager, "getAccelerometerName", "u", 0u));
  EXPECT_EQ(api.String(), "default");
  Object acc = Device("getAccelerometer", 0);
  ASSERT_TRUE(api.Call(acc, "getDeviceName", ""));
  EXPECT_EQ(api.String(), "default");
  Object none = Device("getAccelerometer", 5);
  for (const char* method : {"getDeviceName", "read"}) {
    EXPECT_FALSE(api.Call(none, method, "")) << method;
    EXPECT_EQ(api.Error(), "Device has not been initialized.") << method;
  }
  for (const char* method : {"isOn", "isOff", "changed", "changedToOn", "changedToOff"}) {
    EXPECT_FALSE(api.Call(none, method, "u", 167u)) << method;
    EXPECT_EQ(api.Error(), "Device has not been initialized.") << method;
  }
  Object keyboard = Device("getKeyboard", 0);
  ASSERT_TRUE(api.Call(keyboard, "isOff", "u", 16u));
  EXPECT_EQ(api.Integer(), 1u);
}

TEST_F(InputApiTest, ChangesFollowAccelerometerReadings) {
  Object acc = Device("getAccelerometer", 0);
  accelerometer::UseQueue({{0, -0.6, 0, 0}, {0, 0.3, 0, 0}, {0, 0.3, 0, 0}});
  accelerometer::Pump(0);  // all three in a row: the last two are equal
  ASSERT_TRUE(api.Call(acc, "changed", "u", 167u));
  EXPECT_EQ(api.Integer(), 0u);
  // The previous reading was 0.3, so -0.6 is a change, and a negative value can count as switched
  // on.
  accelerometer::UseQueue({{0, -0.6, 0, 0}});
  accelerometer::Pump(0);
  ASSERT_TRUE(api.Call(acc, "changed", "u", 167u));
  EXPECT_EQ(api.Integer(), 1u);
  ASSERT_TRUE(api.Call(acc, "changedToOn", "u", 167u));
  EXPECT_EQ(api.Integer(), 1u);
  // The dead zone of 0.2 turns -0.6 into -(0.6 - 0.2) / 0.8 = -0.5, while a zone of 0 leaves the
  // reading as it is. The tolerance covers the reading's trip through float.
  ASSERT_TRUE(api.Call(acc, "value", "uf", 167u, 0.2));
  EXPECT_NEAR(api.Floating(), -0.5, 1e-6);
  ASSERT_TRUE(api.Call(acc, "value", "uf", 167u, 0.0));
  EXPECT_NEAR(api.Floating(), -0.6, 1e-6);
  // Indices past the table are refused, no event is made.
  for (const char* method : {"isOn", "changed"}) {
    EXPECT_FALSE(api.Call(acc, method, "u", 182u)) << method;
    EXPECT_EQ(api.Error(), "Invalid input primitive") << method;
  }
  EXPECT_FALSE(api.Call(acc, "subscribe", "uuuu", 182u, 0u, 0u, 0u));
  EXPECT_EQ(api.Error(), "Invalid input primitive");
}

int g_calls = 0;
// Adds the subscription's user value instead of 1, so the total tells which subscriptions ran.
bool Count(unsigned, unsigned user, unsigned) {
  g_calls += static_cast<int>(user);
  return true;
}

TEST_F(InputApiTest, TwoSubscriptionsShareOneEvent) {
  Object acc = Device("getAccelerometer", 0);
  unsigned token = qmPointerToken(reinterpret_cast<const void*>(&Count));
  ASSERT_TRUE(api.Call(acc, "subscribe", "uuuu", 168u, 0u, token, 1u));
  ASSERT_TRUE(api.Call(acc, "subscribe", "uuuu", 168u, 0u, token, 10u));
  // The event name is "Input.", the device name and the primitive's name from the table, here
  // index 168. Both subscriptions must land on this one event.
  core::Event* event = global::event_mgr->GetEvent("Input.default.wiimote_accel_y");
  EXPECT_EQ(event->HandlerCount(), 2u);
  CallbackMap payload;
  payload["v"] = CallbackData(1.0);
  event->Publish(payload);
  // 1 + 10: each handler ran once. One handler running twice alone would give 2 or 20.
  EXPECT_EQ(g_calls, 11);
}

}  // namespace
