// The component proxies on the real classes: the stack manager against a
// tile server with a coverage map of four named stacks, the input manager
// and the widget on the framework without a window.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/registry.h"
#include "framework/core/system/memory.h"
#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/framework.capi.h"
#include "framework/pinwheel/shell/input.proxies.h"
#include "framework/pinwheel/shell/stack.manager.h"
#include "framework/pinwheel/shell/widget.proxy.h"
#include "interfaces/resource.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/localserver/localserver.api.h"
#include "quillmoor/localserver/test/tile.fixture.h"

namespace {

unsigned Count(QmApi& api, unsigned method) {
  api.Caller()->Call(api.Context(), method, {});
  return api.Caller()->GetIntegerResult();
}

struct StackCase {
  const char* name;
  std::map<std::string, std::string> globals;  // "iphone.stackN" values
  const char* active[4];                        // the stacks the slots show after
};

// The fixture's coverage map names the stacks "m1,m2", "m1", "m2" and "m12".
const StackCase kStackCases[] = {
    {"only the first", {{"iphone.stack0", "m1,m2"}}, {"m1,m2", "", "", ""}},
    {"imagery and terrain", {{"iphone.stack0", "m1"}, {"iphone.stack3", "m12"}}, {"m1", "", "", "m12"}},
    {"all four", {{"iphone.stack0", "m1"}, {"iphone.stack1", "m2"}, {"iphone.stack2", "m12"}, {"iphone.stack3", "m1,m2"}},
     {"m1", "m2", "m12", "m1,m2"}},
    {"a name the map lacks", {{"iphone.stack0", "nowhere"}}, {"", "", "", ""}},
    {"an empty global", {{"iphone.stack0", ""}}, {"", "", "", ""}},
};

TEST(ShellProxies, StackManagerActivatesTheConfiguredStacks) {
  localserver_api_init();
  filetest::TempDir dir;
  server::LocalServer* s = servertest::MakeTileServer(
      {{"load_priority", "none"}, {"post_priority", "none"}, {"net_priority", "none"}, {"local_cache", dir / "cache"}});
  QmApi api;
  std::unique_ptr<QmComplexObject> server(api.NewObject("qmLocalServer"));
  ASSERT_NE(server, nullptr);
  base::ImageMap& map = s->GetClientmap();
  for (const StackCase& c : kStackCases) {
    SCOPED_TRACE(c.name);
    for (unsigned slot = 0; slot < 4; ++slot) {
      global::rscmgr->AddGlobal("iphone.stack" + std::to_string(slot), "");
      map.SetActiveStack(slot, {});
    }
    for (const auto& [name, value] : c.globals) global::rscmgr->AddGlobal(name.c_str(), value.c_str());
    QmStackManager stacks(server.get());
    for (unsigned slot = 0; slot < 4; ++slot)
      EXPECT_EQ(map.GetStackString(map.GetActiveStack(slot)), c.active[slot]) << "slot " << slot;
  }
}

// A tile server stand-in that records the slots it is asked to activate, in
// order, with the name of the stack each was given. getStack knows every
// name but "nowhere"; its result is a recorder carrying the name.
class qmStackRecorder : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass() {
    QM_METHOD(qmStackRecorder, getStack, qmReturnObject, qmARGS("stack_str"), "");
    QM_METHOD(qmStackRecorder, setActiveImagery, qmReturnNone, qmARGS("active_stack, imagery_list"), "");
  }
  qmStackRecorder() : qmClass(classTag) {}
  bool getStack(qmAPIContext* ctx, const char* name) {
    if (std::string(name) == "nowhere") return ctx->setError("no such stack");
    auto* stack = mem::pool_new<qmStackRecorder>();
    stack->name = name;
    return ctx->setObjectResult(stack, true);
  }
  bool setActiveImagery(qmAPIContext*, unsigned slot, qmClass* stack) {
    const std::string given = stack && stack->classId() == classTag ? static_cast<qmStackRecorder*>(stack)->name : "?";
    activated.push_back(std::to_string(slot) + " " + given);
    return true;
  }
  std::string name;
  static std::vector<std::string> activated;
};
unsigned qmStackRecorder::classTag = 0;
std::vector<std::string> qmStackRecorder::activated;

struct OrderCase {
  const char* name;
  std::map<std::string, std::string> globals;  // "iphone.stackN" values
  std::vector<std::string> activated;           // "slot stack", in the order sent
};

// Imagery (0) and terrain (3) go first, then 1 and 2; a slot with no stack
// is skipped and moves none of the others.
const OrderCase kOrderCases[] = {
    {"all four",
     {{"iphone.stack0", "a"}, {"iphone.stack1", "b"}, {"iphone.stack2", "c"}, {"iphone.stack3", "d"}},
     {"0 a", "3 d", "1 b", "2 c"}},
    {"only the first", {{"iphone.stack0", "a"}}, {"0 a"}},
    {"terrain before the second", {{"iphone.stack1", "b"}, {"iphone.stack3", "d"}}, {"3 d", "1 b"}},
    {"the middle two", {{"iphone.stack2", "c"}, {"iphone.stack1", "b"}}, {"1 b", "2 c"}},
    {"an unknown name and an empty global skipped",
     {{"iphone.stack0", "nowhere"}, {"iphone.stack1", ""}, {"iphone.stack2", "c"}, {"iphone.stack3", "d"}},
     {"3 d", "2 c"}},
    {"none", {}, {}},
};

TEST(ShellProxies, StackManagerActivatesImageryAndTerrainFirst) {
  qmInit();
  static const bool registered = [] {
    qmRegisterClass<qmStackRecorder>("qmStackRecorder", [] { return static_cast<qmClass*>(mem::pool_new<qmStackRecorder>()); });
    return true;
  }();
  ASSERT_TRUE(registered);
  QmApi api;
  std::unique_ptr<QmComplexObject> server(api.NewObject("qmStackRecorder"));
  ASSERT_NE(server, nullptr);
  for (const OrderCase& c : kOrderCases) {
    SCOPED_TRACE(c.name);
    for (unsigned slot = 0; slot < 4; ++slot) global::rscmgr->AddGlobal("iphone.stack" + std::to_string(slot), "");
    for (const auto& [name, value] : c.globals) global::rscmgr->AddGlobal(name.c_str(), value.c_str());
    qmStackRecorder::activated.clear();
    QmStackManager stacks(server.get());
    EXPECT_EQ(qmStackRecorder::activated, c.activated);
  }
}

TEST(ShellProxies, NoDeviceBeforeTheWindowAndNoModuleForAnEmptyName) {
  qmInit();
  qmInitCore();
  qmInitFramework();
  QmApi api;
  QmInputManager input(&api);
  ASSERT_NE(input.Object(), nullptr);
  api.Caller()->Call(api.Context(), QM_CONTEXT_FLUSH_AUTORELEASE_POOL, {});
  const unsigned live = Count(api, QM_CONTEXT_GET_HANDLE_COUNT);
  EXPECT_EQ(input.GetAccelerometer(0), nullptr);
  EXPECT_EQ(input.GetMouse(0), nullptr);
  EXPECT_EQ(input.GetKeyboard(0), nullptr);
  api.Caller()->Call(api.Context(), QM_CONTEXT_FLUSH_AUTORELEASE_POOL, {});
  EXPECT_EQ(Count(api, QM_CONTEXT_GET_HANDLE_COUNT), live) << "no device object was made";

  // A widget with a module sends one call more than one without.
  struct Idle : QmWidget {
    using QmWidget::QmWidget;
    void OnUpdate(int) override {}
  };
  { Idle warm(&api, &input, ""); }  // the widget class's methods read once
  unsigned sends[2];
  const char* modules[2] = {"", "client"};
  for (int i = 0; i < 2; ++i) {
    api.Caller()->Call(api.Context(), QM_CONTEXT_CLEAR_SEND_COUNT, {});
    Idle widget(&api, &input, modules[i]);
    sends[i] = Count(api, QM_CONTEXT_GET_SEND_COUNT);
  }
  EXPECT_EQ(sends[1], sends[0] + 1);
}

}  // namespace
