// Script subscriptions and publications against a thread that publishes the
// same event: the event's lock and the API lock must never be waited for in
// opposite orders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

#include "framework/core/api/qmapi.h"
#include "framework/core/global.h"
#include "framework/core/system/event.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/api.driver.h"

namespace {

using apitest::Api;
using apitest::Object;

std::atomic<int> g_calls{0};
qmHandle g_handler_context = 0;  // its own, so its results never mix with the test's

// Runs with the API lock released, as every script callback does, and calls
// back into the C interface like a real handler.
bool CountAndQuery(unsigned, unsigned, unsigned) {
  qmSend(g_handler_context, g_handler_context, QM_CONTEXT_GET_NUMBER_OF_CLASSES, "");
  ++g_calls;
  return true;
}

TEST(EventLockTest, ScriptCallsOnAnEventThatAnotherThreadPublishesFinish) {
  int status = filetest::RunInChild([] {
    alarm(60);  // a deadlock ends the child with SIGALRM
    Api api;
    g_handler_context = qmCreateContext();
    Object fw = api.Make("qmFramework");
    Object payload = api.Make("qmDictionary");
    unsigned fn = qmPointerToken(reinterpret_cast<void*>(&CountAndQuery));
    if (!api.Call(fw, "subscribeToEvent", "*uu", "Test.Race", fn, 0u)) _exit(2);

    std::atomic<bool> done{false};
    std::thread publisher([&] {
      while (!done) global::event_mgr->Publish("Test.Race");
    });
    for (int i = 0; i < 300; ++i) {
      if (!api.Call(fw, "subscribeToEvent", "*uu", "Test.Race", fn, 0u)) _exit(3);
      if (!api.Call(fw, "publishEvent", "*@", "Test.Race", payload.handle)) _exit(4);
    }
    done = true;
    publisher.join();
    _exit(g_calls > 0 ? 0 : 5);
  });
  EXPECT_EQ(status, 0) << "the child deadlocked (SIGALRM) or a call failed";
}

}  // namespace
