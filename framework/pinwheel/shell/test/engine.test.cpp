// The engine on the real components and the sample world, started as the
// application starts it: the main thread's name, the client module, the
// stacks the coverage map activates (once more after a server restart),
// touch payloads published through the event manager, and the handle table
// staying flat over touches and frames.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "framework/core/api/context.methods.h"
#include "framework/core/system/thread.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/platform.h"
#include "framework/pinwheel/shell/app.driver.h"
#include "framework/pinwheel/shell/proxy.calls.h"

namespace {

unsigned Live(QmApi& api) {
  api.Caller()->Call(api.Context(), QM_CONTEXT_GET_HANDLE_COUNT, {});
  return api.Caller()->GetIntegerResult();
}

// A touch payload as the view publishes it: every key there.
std::map<std::string, std::string> TouchPayload(int x, int y, const char* dx = "0", const char* dy = "0") {
  return {{"n", "1"}, {"x", std::to_string(x)}, {"y", std::to_string(y)}, {"z", "0"}, {"dx", dx},
          {"dy", dy}, {"dz", "0"}, {"dx2", "0"}, {"dy2", "0"}};
}

// Publishes `event` with a payload of numbers (and texts for keys whose
// value starts with "text:") as any script can.
void Publish(QmApi& api, QmComplexObject& framework, const char* event, const std::map<std::string, std::string>& items) {
  std::unique_ptr<QmComplexObject> dict(api.NewObject("qmDictionary"));
  for (const auto& [key, value] : items) {
    const bool text = value.rfind("text:", 0) == 0;
    std::unique_ptr<QmComplexObject> item(api.NewObject(text ? "qmString" : "qmNumber"));
    if (text) item->Send("set", {QmSimpleObject(value.substr(5))});
    else item->Send("set", {QmSimpleObject(std::atof(value.c_str()))});
    dict->Send("setItem", {QmSimpleObject(key), QmSimpleObject(item->GetObjectID())});
  }
  ASSERT_TRUE(framework.Send("publishEvent", {QmSimpleObject(event), QmSimpleObject(dict->GetObjectID())}));
}

TEST(ShellEngine, StartsAsTheApplicationAndKeepsTheHandleTableFlat) {
  filetest::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  qmSetMainBundlePath(QM_WORLD_BUNDLE);
  qmSetDeviceID("0123456789abcdef0123456789abcdef01234567");
  qmInit();
  auto engine = std::make_unique<QuillmoorEngine>();
  ASSERT_EQ(engine->StartError(), "");
  EXPECT_EQ(core::Thread::GetThreadName(core::Thread::GetCurrentThread()), "Main Thread");
  std::string error;
  ASSERT_TRUE(shell::StartHeadless(*engine, error)) << error;
  EXPECT_TRUE(engine->ClientLoaded()) << "loadModule \"client\"";
  QmApi& api = *engine->GetApi();
  QuillmoorWidget& widget = *engine->GetWidget();

  int ticks = 0;
  while (!shell::Settled(*engine) && ticks < 3000) shell::Tick(*engine), ++ticks;
  ASSERT_LT(ticks, 3000) << "the start did not settle";
  ASSERT_NE(engine->StackManager(), nullptr) << "no coverage map arrived";
  EXPECT_NE(engine->StackManager()->Stack(0), nullptr);
  EXPECT_EQ(engine->StackManager()->Stack(1), nullptr);
  EXPECT_EQ(engine->StackManager()->Stack(2), nullptr);
  EXPECT_NE(engine->StackManager()->Stack(3), nullptr);
  _tag_QmPos pos;
  ASSERT_TRUE(engine->GetAvatar()->GetPosition(pos));
  EXPECT_EQ(static_cast<float>(pos.longitude), static_cast<float>(-105.275));
  EXPECT_EQ(static_cast<float>(pos.latitude), static_cast<float>(40.005));
  EXPECT_EQ(static_cast<float>(pos.altitude), 15000000.0f);

  // A restart publishes the coverage map again: the stacks are activated
  // again by a new manager, nothing else is made again: a second restart
  // leaves the handle table as the first did.
  std::unique_ptr<QmComplexObject> server(api.NewObject("qmLocalServer"));
  unsigned after[2];
  for (unsigned& live : after) {
    const unsigned loads = engine->ClientmapLoads();
    ASSERT_TRUE(server->Send("restart"));
    for (int i = 0; i < 500 && engine->ClientmapLoads() == loads; ++i) shell::Tick(*engine);
    EXPECT_EQ(engine->ClientmapLoads(), loads + 1);
    EXPECT_NE(engine->StackManager()->Stack(0), nullptr);
    for (int i = 0; i < 10; ++i) shell::Tick(*engine);
    live = Live(api);
  }
  EXPECT_EQ(after[1], after[0]);

  // Touches published as the view publishes them reach the controller.
  std::unique_ptr<QmComplexObject> framework(api.NewObject("qmFramework"));
  Publish(api, *framework, "Pinwheel.TouchesBegan", TouchPayload(100, 200));
  EXPECT_EQ(widget.TouchesInGame(), 1);
  EXPECT_EQ(widget.GetTouch().x, 100);
  EXPECT_EQ(widget.GetTouch().pressed, 1);
  Publish(api, *framework, "Pinwheel.TouchesMoved", TouchPayload(130, 200, "30.9", "-2.9"));
  EXPECT_EQ(widget.GetTouch().dx, 30);
  EXPECT_EQ(widget.GetTouch().dy, -2);
  Publish(api, *framework, "Pinwheel.TouchesEnded", TouchPayload(130, 200));
  EXPECT_EQ(widget.TouchesInGame(), 0);
  EXPECT_EQ(widget.GetTouch().pressed, 0);
  Publish(api, *framework, "Pinwheel.DoubleTap", {{"cur.x", "5"}, {"cur.y", "5"}, {"prev.x", "5"}, {"prev.y", "5"}});
  EXPECT_EQ(widget.GetFlight().progress, 0) << "a double tap in orbit mode asks for a flight";

  // A script's payload without the keys, or with a text: read as 0 with one
  // warning per event, never an abort.
  filetest::CaptureLog();
  Publish(api, *framework, "Pinwheel.TouchesBegan", {{"x", "text:left"}});
  Publish(api, *framework, "Pinwheel.TouchesBegan", {});
  EXPECT_EQ(widget.GetTouch().x, 0);
  int warnings = 0;
  for (const filetest::LogLine& line : filetest::Logged())
    if (line.msg.find("Pinwheel.TouchesBegan") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);

  // A hundred touches and frames leave the handle table as it was after a tick.
  for (int i = 0; i < 20; ++i) shell::Tick(*engine);
  const unsigned settled = Live(api);
  for (int i = 0; i < 100; ++i) {
    Publish(api, *framework, "Pinwheel.TouchesMoved", TouchPayload(100, 200, "1"));
    engine->Framework()->Send("update");
    shell::Tick(*engine);
  }
  EXPECT_EQ(Live(api), settled);
}

}  // namespace
