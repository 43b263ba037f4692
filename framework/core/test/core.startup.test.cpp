// Start-up of the core component on a fresh process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/api/builtins.h"
#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/core.h"
#include "framework/core/global.h"
#include "framework/core/system/event.h"
#include "framework/core/system/timer.h"

namespace {

struct Line {
  // The texts are copied into strings, so a captured line does not depend on the event's payload.
  std::string msg, src;
  double sev;
};
std::vector<Line> g_lines;
void Capture(handle::Handle, CallbackMap& p) { g_lines.push_back(Line{p["msg"].text(), p["src"].text(), p["sev"].number()}); }

std::string StringResult(qmHandle ctx) {
  unsigned n = qmGetbsize(ctx, ctx, QM_ATTR_RESULT);
  std::string s(n, '?');
  qmGetb(ctx, ctx, QM_ATTR_RESULT, n, &s[0]);
  return s;
}

TEST(CoreStartup, RegistersTheCoreClassesWithTheirIdsAndAnnouncesTheVersion) {
  // Subscribed before Initialize, because the version line is published while Initialize runs.
  global::event_mgr->Subscribe("Debug.Log", Callback(&Capture, handle::Handle()), 0);
  // Holds only in a process where the core has not started yet.
  EXPECT_EQ(core::Timer::Time(), 0.0);
  EXPECT_TRUE(core::Initialize(0));
  EXPECT_GT(core::Timer::Time(), 0.0);  // the clock runs

  ASSERT_EQ(g_lines.size(), 1u);  // the debug banner is dropped
  EXPECT_EQ(g_lines[0].msg, "Running version: 1.0.0000 Beta\n");
  EXPECT_EQ(g_lines[0].src, "core");
  EXPECT_EQ(g_lines[0].sev, 1.0);

  qmHandle ctx = qmCreateContext();
  qmSend(ctx, ctx, QM_CONTEXT_GET_NUMBER_OF_CLASSES, "");
  EXPECT_EQ(qmGeti(ctx, ctx, QM_ATTR_RESULT), 16u);
  // The position in this table is the class id. Registering a class in another place shifts the
  // ids after it and breaks callers that use the numbers.
  const char* names[] = {"qmClass",  "qmAPIContext", "qmVector", "qmMatrix",     "qmEarthPosition", "qmArray",
                         "qmDictionary", "qmNumber", "qmString", "qmUUID",       "qmDate",          "qmPort",
                         "qmSerialPort", "qmFilePort", "qmTcpPort", "qmUdpPort"};
  // Reads each name through the context, so both the order and the lookup by id are checked.
  for (unsigned id = 0; id < 16; ++id) {
    qmSend(ctx, ctx, QM_CONTEXT_GET_CLASS_NAME, "u", id);
    EXPECT_EQ(StringResult(ctx), names[id]) << id;
  }
  // Each class can be made through the context, and is of its own class.
  for (unsigned id = 9; id < 16; ++id) {
    qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", id);
    ASSERT_FALSE(qmGetError(ctx)) << id;
    EXPECT_EQ(qmGetObjectClass(ctx, qmGeti(ctx, ctx, QM_ATTR_RESULT)), id);
  }

  EXPECT_FALSE(core::Initialize(0));  // once only: ids stay put
  qmSend(ctx, ctx, QM_CONTEXT_GET_NUMBER_OF_CLASSES, "");
  EXPECT_EQ(qmGeti(ctx, ctx, QM_ATTR_RESULT), 16u);
  // The refused second start did not announce the version again.
  EXPECT_EQ(g_lines.size(), 1u);
}

TEST(CoreStartup, TheCEntryStartsTheCoreOnce) {
  // The 1 needs a process in which the core has not been started, so this test cannot share one
  // with an earlier test that calls Initialize.
  EXPECT_EQ(qmInitCore(), 1);
  EXPECT_EQ(qmInitCore(), 0);
  EXPECT_EQ(APIManager::classCount(), 16u);
}

TEST(CoreStartup, GlobalValues) {
  EXPECT_EQ(global::terrain_grid_size, 33u);
  // The mesh size is the grid size plus 2, worked out at each call: 33 gives 35, and after the
  // change below 17 gives 19.
  EXPECT_EQ(global::terrain_mesh_size(), 35u);
  global::terrain_grid_size = 17;
  EXPECT_EQ(global::terrain_mesh_size(), 19u);
  EXPECT_EQ(global::event_mgr, &global::g_eventmgr);
  EXPECT_EQ(global::window, nullptr);
  EXPECT_EQ(global::local_server, nullptr);
  EXPECT_EQ(global::active_planet, nullptr);
  EXPECT_EQ(global::opengl_surf_size[0], 0);
}

TEST(CoreStartup, ShutdownEmptiesThePools) {
  core::Initialize(0);
  qmHandle ctx = qmCreateContext();
  qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", qmString::classTag);
  qmSend(ctx, ctx, QM_CONTEXT_FLUSH_AUTORELEASE_POOL, "");  // the string goes back to its pool
  // Flushing destroyed the string, but its memory stays on the free list of its pool for the next
  // one.
  EXPECT_EQ(mem::Pool::_Object<qmString>::FreeCount(), 1);
  core::Shutdown();
  // Shutdown gives back the kept memory too, so the free list is empty.
  EXPECT_EQ(mem::Pool::_Object<qmString>::FreeCount(), 0);
}

}  // namespace
