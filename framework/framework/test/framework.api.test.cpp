// The system's scriptable classes through the exported C interface: error
// texts, fixed results and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/api/builtins.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/system/event.h"
#include "framework/framework/system/framework.api.h"
#include "framework/framework/system/system.h"
#include "framework/framework/test/api.driver.h"
#include "framework/core/test/file.fixtures.h"

namespace {

using apitest::Api;
using apitest::Object;

// Calls methods by name with a signature string that describes the arguments, then reads the
// outcome from the driver: a typed result after success, or the error text after a false return.
// Some checks look past the interface, at the System flags, at the native objects behind handles,
// or at payloads recorded by an event subscriber. Search paths, environment variables and
// subscriptions belong to the process and not to a test's Api object, so they do not vanish with
// it.
TEST(FrameworkApiTest, RunModeSetsBothFlags) {
  Api api;
  Object fw = api.Make("qmFramework");
  struct Case {
    unsigned mode;
    bool continuous, process;
  } cases[] = {{0, false, true}, {1, true, true}, {2, false, false}, {3, true, false}};
  // The mode is read as two bits: bit 0 turns continuous rendering on, and bit 1 turns message
  // processing off. Mode 2 therefore clears both flags, and mode 3 leaves only continuous set.
  for (const Case& c : cases) {
    ASSERT_TRUE(api.Call(fw, "setRunMode", "u", c.mode));
    EXPECT_EQ(GetSystem().m_continuous, c.continuous) << c.mode;
    EXPECT_EQ(GetSystem().m_process_messages, c.process) << c.mode;
  }
}

// Words match whatever their case and map to 0 for idle up to 4 for critical. An unknown word or a
// null pointer counts as normal, 1.
TEST(FrameworkApiTest, PriorityWords) {
  EXPECT_EQ(ParsePriorityWord("HIGH"), 3);
  EXPECT_EQ(ParsePriorityWord("critical"), 4);
  EXPECT_EQ(ParsePriorityWord("AboveNormal"), 2);
  EXPECT_EQ(ParsePriorityWord("idle"), 0);
  EXPECT_EQ(ParsePriorityWord("normal"), 1);
  EXPECT_EQ(ParsePriorityWord("fast"), 1);
  EXPECT_EQ(ParsePriorityWord(nullptr), 1);
}

// The first two errors depend on there being no device and no window, so this test needs a process
// in which makeWindow has not run yet.
TEST(FrameworkApiTest, ErrorTextsBeforeTheWindow) {
  Api api;
  Object fw = api.Make("qmFramework");
  EXPECT_FALSE(api.Call(fw, "initOpenGL", ""));
  EXPECT_EQ(api.Error(), "No OpenGL object to initialize! Please call makeWindow().");
  EXPECT_FALSE(api.Call(fw, "processMessages", ""));
  EXPECT_EQ(api.Error(), "No window to process messages for!");
  EXPECT_FALSE(api.Call(fw, "setParameter", "**", "a", "b"));
  EXPECT_EQ(api.Error(), "setParameter() has been replaced by setValue().");
  ASSERT_TRUE(api.Call(fw, "getVersion", ""));
  EXPECT_EQ(api.String(), "1.0.0000 Beta");
}

// A name found inside a zip search path comes back as the name (it opens the
// entry again), a file in a folder as its full path.
TEST(FrameworkApiTest, GetPathKeepsANameFoundInAZip) {
  filetest::TempDir dir;
  filetest::MakeZip(dir / "data.zip", {{"media/in.zip.txt", "zipped"}});
  filetest::WriteFile(dir / "in.folder.txt", "plain");
  core::FileMgr::AddSearchPath(dir / "data.zip", false);
  core::FileMgr::AddSearchPath(dir.path(), true);
  Api api;
  Object fw = api.Make("qmFramework");
  ASSERT_TRUE(api.Call(fw, "getPath", "*", "media/in.zip.txt"));
  EXPECT_EQ(api.String(), "media/in.zip.txt");
  ASSERT_TRUE(api.Call(fw, "getPath", "*", "in.folder.txt"));
  EXPECT_EQ(api.String(), dir / "in.folder.txt");
  // FileMgr keeps its search paths beyond this test, so both are removed, or later lookups would
  // still go through this folder and zip.
  core::FileMgr::RemoveSearchPath(dir / "data.zip");
  core::FileMgr::RemoveSearchPath(dir.path());
}

TEST(FrameworkApiTest, IntFrom24bit) {
  Api api;
  Object fw = api.Make("qmFramework");
  struct Case {
    // Built with an explicit length, because the samples contain zero bytes that would end a plain
    // C string early.
    std::string bytes;
    double value;
  } cases[] = {{std::string("\xFF\xFF\x7F", 3), 8388607.0},
               {std::string("\x00\x00\x80", 3), -8388608.0},
               {std::string("\x01\x00\x00", 3), 1.0},
               {std::string("\x01\x02\x03\x04", 4), 197121.0}};
  // The lowest byte comes first and bit 23 is the sign: FF FF 7F is 0x7FFFFF, or 8388607, while 00
  // 00 80 is -8388608. A fourth byte is ignored, so 01 02 03 04 gives 0x030201, or 197121.
  for (const Case& c : cases) {
    ASSERT_TRUE(api.Call(fw, "intFrom24bit", "*u", c.bytes.data(), unsigned(c.bytes.size())));
    EXPECT_EQ(api.Floating(), c.value);
  }
  // Fewer than three bytes (or none) fail instead of reading past the string.
  char two[2] = {1, 2};
  EXPECT_FALSE(api.Call(fw, "intFrom24bit", "*u", two, 2u));
  EXPECT_FALSE(api.Call(fw, "intFrom24bit", "*u", static_cast<const char*>(nullptr), 3u));
}

std::vector<CallbackMap> g_published;
// Stores a copy, since the payload arrives by reference and the test inspects it after
// publishEvent has returned.
void Record(handle::Handle, CallbackMap& payload) { g_published.push_back(payload); }

TEST(FrameworkApiTest, PublishEventTakesNumbersStringsAndVectorsOnly) {
  Api api;
  Object fw = api.Make("qmFramework");
  global::event_mgr->Subscribe("Test.Publish", Callback(&Record, handle::Handle()), 0);
  qmHandle ctx = api.ctx;
  auto native = [&](qmHandle h) { return APIManager::objectForHandle(h); };

  Object dict = api.Make("qmDictionary");
  auto* d = static_cast<qmDictionary*>(native(dict.handle));
  // Writes into the dictionary's items directly, so it must itself take the reference that the
  // dictionary holds on the value.
  auto put = [&](const char* key, qmClass* value) {
    value->retain();
    d->items[key] = value;
  };
  put("a", mem::pool_new<qmNumber>(2.5));
  put("s", mem::pool_new<qmString>("text"));
  put("v", mem::pool_new<qmVector>(1, 2, 3, 4));
  ASSERT_TRUE(api.Call(fw, "publishEvent", "*@", "Test.Publish", dict.handle));
  ASSERT_EQ(g_published.size(), 1u);
  EXPECT_EQ(g_published[0]["a"].number(), 2.5);
  EXPECT_STREQ(g_published[0]["s"].text(), "text");
  const double* v = g_published[0]["v"].vector4();
  // Asserted before the components are read: a payload entry that is no vector would give a null
  // pointer here.
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v[0] + v[1] + v[2] + v[3], 10.0);

  // An array among the values: the key is named, nothing is published.
  put("b", mem::pool_new<qmArray>());
  // The number, string and vector from before are still in the dictionary, so one unsupported
  // value is enough to reject the whole event. The count stays at 1.
  EXPECT_FALSE(api.Call(fw, "publishEvent", "*@", "Test.Publish", dict.handle));
  EXPECT_EQ(api.Error(), "Bad value type for key: b");
  EXPECT_EQ(g_published.size(), 1u);

  Object empty = api.Make("qmDictionary");
  // An empty dictionary is valid input: the event goes out with an empty payload.
  ASSERT_TRUE(api.Call(fw, "publishEvent", "*@", "Test.Publish", empty.handle));
  ASSERT_EQ(g_published.size(), 2u);
  EXPECT_TRUE(g_published[1].empty());

  Object number = api.Make("qmNumber");
  // An object of another class and the zero handle both fail before anything is published, so the
  // count stays at 2.
  EXPECT_FALSE(api.Call(fw, "publishEvent", "*@", "Test.Publish", number.handle));
  EXPECT_EQ(api.Error(), "Parameter is not a qmDictionary!");
  EXPECT_FALSE(api.Call(fw, "publishEvent", "*@", "Test.Publish", 0u));
  EXPECT_EQ(g_published.size(), 2u);
  (void)ctx;
}

TEST(FrameworkApiTest, PerfMonTrackers) {
  Api api;
  Object perf = api.Make("qmPerfMon");
  ASSERT_TRUE(api.Call(perf, "getTrackerCount", ""));
  EXPECT_EQ(api.Integer(), 9u);
  // With nine trackers the valid ids run from 0 to 8, so 9 is the first one refused and 8 the last
  // accepted, by all three getters.
  for (const char* method : {"getTrackerName", "getTrackerCycles", "getTrackerIsChild"}) {
    EXPECT_FALSE(api.Call(perf, method, "u", 9u)) << method;
    EXPECT_EQ(api.Error(), "Invalid performance tracker id!") << method;
    EXPECT_TRUE(api.Call(perf, method, "u", 8u)) << method;
  }
  ASSERT_TRUE(api.Call(perf, "getTrackerID", "*", ""));
  EXPECT_EQ(api.Integer(), 0u);
  // An unknown name fails with an error and does not return some default id.
  EXPECT_FALSE(api.Call(perf, "getTrackerID", "*", "render"));
  EXPECT_EQ(api.Error(), "Performance tracker not found!");
}

TEST(FrameworkApiTest, EnvironmentNamesAndUnzip) {
  Api api;
  Object fw = api.Make("qmFramework");
  // With the variable unset, the call still succeeds and returns the variable's own name as the
  // text.
  unsetenv("USERNAME");
  ASSERT_TRUE(api.Call(fw, "getUserName", ""));
  EXPECT_EQ(api.String(), "USERNAME");
  // The final 1 overwrites an existing HOSTNAME, so the result does not depend on the machine
  // running the test.
  setenv("HOSTNAME", "globe-host", 1);
  ASSERT_TRUE(api.Call(fw, "getComputerName", ""));
  EXPECT_EQ(api.String(), "globe-host");
  EXPECT_FALSE(api.Call(fw, "unzip", "**", "/nonexistent/none.zip", "/tmp"));
  EXPECT_EQ(api.Error(), "Failed to unzip /nonexistent/none.zip!");
}

}  // namespace
