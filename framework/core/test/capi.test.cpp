// The exported C interface, driven as an outside caller drives it.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/api/api.lock.h"
#include "framework/core/api/builtins.h"
#include "framework/core/api/pointer.registry.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/system/event.h"
#include "framework/core/test/test.classes.h"

namespace {

enum {
  kGetNumberOfClasses = 1,
  kGetClassName = 2,
  kGetClassOfObject = 11,
  kAlloc = 12,
  kRelease = 14,
  kFlush = 16,
  kLoadModule = 17,
  kDebugLogEx = 20,
  kGetHandleCount = 21,
  kGetCurrentThreadName = 22,
};
enum { kTakeObject = 1, kMixed = 3, kTakePointer = 4, kReenter = 5 };

unsigned HandleCount(qmHandle ctx) {
  qmSend(ctx, ctx, kGetHandleCount, "");
  return qmGeti(ctx, ctx, QM_ATTR_RESULT);
}

std::string StringResult(qmHandle ctx) {
  unsigned n = qmGetbsize(ctx, ctx, QM_ATTR_RESULT);
  std::string s(n, '\0');
  qmGetb(ctx, ctx, QM_ATTR_RESULT, n, &s[0]);
  return s;
}

TEST(CApi, InitOnceAndFirstContext) {
  // A context before any qmInit works and is the first object with a handle.
  qmHandle ctx = qmCreateContext();
  EXPECT_EQ(ctx, 1u);
  EXPECT_EQ(qmInit(), 0);
  EXPECT_EQ(HandleCount(ctx), 2u) << "the null object and the context";
  EXPECT_EQ(qmGetObjectClass(ctx, ctx), 1u);
}

TEST(CApi, InitReturnsOneThenZero) {
  EXPECT_EQ(qmInit(), 1);
  EXPECT_EQ(qmInit(), 0);
}

TEST(CApi, BadHandles) {
  qmHandle ctx = qmCreateContext();
  qmSend(ctx, ctx, kAlloc, "u", 5u);
  qmHandle array = qmGeti(ctx, ctx, QM_ATTR_RESULT);
  ASSERT_NE(array, 0u);

  // A context handle that is no context: nothing happens, no error anywhere.
  // Had the send run on the real context, its result would now be the class
  // count instead of the array.
  qmSend(array, ctx, kGetNumberOfClasses, "");
  EXPECT_EQ(qmGeti(ctx, ctx, QM_ATTR_RESULT), array);
  EXPECT_EQ(qmGetError(ctx), 0);
  EXPECT_EQ(qmGeti(array, ctx, QM_ATTR_RESULT), 0u);

  // An object handle that does not resolve.
  qmSend(ctx, 999, kGetNumberOfClasses, "");
  EXPECT_EQ(qmGetError(ctx), 1);
  EXPECT_EQ(qmGetObjectClass(ctx, 0), 0u);
  EXPECT_EQ(qmGetError(ctx), 1);

  // After a failed send the result type is 0: reading 1001 fails again.
  qmSend(ctx, ctx, kGetClassName, "u", 999u);
  EXPECT_EQ(qmGetError(ctx), 1);
  EXPECT_EQ(qmGetResultType(ctx), 0);
  EXPECT_EQ(qmGeti(ctx, ctx, QM_ATTR_RESULT), 0u);
  EXPECT_EQ(qmGetError(ctx), 1);
}

TEST(CApi, StringAndNumberResults) {
  qmHandle ctx = qmCreateContext();
  qmSend(ctx, ctx, kGetClassName, "u", 0u);
  EXPECT_EQ(qmGetResultType(ctx), QM_RESULT_STRING);
  EXPECT_EQ(qmGetbsize(ctx, ctx, QM_ATTR_RESULT), 7u);
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  qmGetb(ctx, ctx, QM_ATTR_RESULT, 4, buffer);
  EXPECT_EQ(std::string(buffer, 8), "qmClxxxx") << "four bytes, no terminator";

  qmSend(ctx, ctx, kGetNumberOfClasses, "");
  EXPECT_EQ(qmGeti(ctx, ctx, QM_ATTR_RESULT), 9u);
  EXPECT_TRUE(std::isnan(qmGetf(ctx, ctx, QM_ATTR_RESULT)));
  EXPECT_EQ(qmGetError(ctx), 1);
  qmAPIContext* c = static_cast<qmAPIContext*>(APIManager::objectForHandle(ctx));
  EXPECT_EQ(c->errorMessage(), "The last result was not a number.");
  EXPECT_EQ(qmGeti(ctx, ctx, QM_ATTR_RESULT_TYPE), static_cast<unsigned>(QM_RESULT_INTEGER));

  qmSend(ctx, ctx, kGetCurrentThreadName, "");
  EXPECT_EQ(StringResult(ctx), "");
  core::Thread::SetCurrentThreadName("Main Thread");
  qmSend(ctx, ctx, kGetCurrentThreadName, "");
  EXPECT_EQ(StringResult(ctx), "Main Thread");

  qmSend(ctx, ctx, kLoadModule, "*", "component://nothing");
  EXPECT_EQ(qmGetError(ctx), 1);
  EXPECT_EQ(c->errorMessage(), "Failed to load module");
}

TEST(CApi, AllocIsHeldByTheAutoreleasePoolUntilFlush) {
  qmHandle ctx = qmCreateContext();
  unsigned before = HandleCount(ctx);
  qmSend(ctx, ctx, kAlloc, "u", 5u);
  ASSERT_EQ(qmGetResultType(ctx), QM_RESULT_OBJECT);
  qmHandle array = qmGeti(ctx, ctx, QM_ATTR_RESULT);
  EXPECT_EQ(qmGetObjectClass(ctx, array), 5u);
  EXPECT_EQ(APIManager::objectForHandle(array)->retainCount(), 1);
  EXPECT_EQ(HandleCount(ctx), before + 1);

  qmSend(ctx, ctx, kFlush, "");
  EXPECT_EQ(HandleCount(ctx), before);
  EXPECT_EQ(APIManager::objectForHandle(array), nullptr);

  qmSend(ctx, ctx, kAlloc, "u", 999u);
  EXPECT_EQ(qmGetError(ctx), 1);
}

std::vector<CallbackMap> g_logged;
void Collect(handle::Handle, CallbackMap& payload) { g_logged.push_back(payload); }

TEST(CApi, DebugLogExBySeverity) {
  qmHandle ctx = qmCreateContext();
  global::event_mgr->Subscribe("Debug.Log", Callback(&Collect, handle::Handle()), 0);
  struct Case {
    unsigned severity;
    bool published;
    const char* src;
  };
  const Case cases[] = {{0, false, ""}, {1, true, "test"}, {4, true, "test"}, {7, true, "test"},
                        {8, true, ""},  {9, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.severity);
    g_logged.clear();
    qmSend(ctx, ctx, kDebugLogEx, "u**", c.severity, "test", "hello");
    EXPECT_EQ(qmGetError(ctx), 0);
    ASSERT_EQ(g_logged.size(), c.published ? 1u : 0u);
    if (!c.published) continue;
    EXPECT_STREQ(g_logged[0]["msg"].text(), "hello\n");
    EXPECT_STREQ(g_logged[0]["src"].text(), c.src);
    EXPECT_EQ(g_logged[0]["sev"].number(), static_cast<double>(c.severity));
  }
}

TEST(CApi, MixedArgumentsThroughTheVariadicEntry) {
  qmHandle ctx = qmCreateContext();
  RegisterTestClasses();
  qmSend(ctx, ctx, kAlloc, "u", qmTestThing::classTag);
  qmHandle thing = qmGeti(ctx, ctx, QM_ATTR_RESULT);
  qmSend(ctx, ctx, kAlloc, "u", 5u);
  qmHandle array = qmGeti(ctx, ctx, QM_ATTR_RESULT);

  qmSend(ctx, thing, kMixed, "uf*@", 0xDEADBEEFu, 2.5, "text", array);
  ASSERT_EQ(qmGetError(ctx), 0);
  qmTestThing* t = static_cast<qmTestThing*>(APIManager::objectForHandle(thing));
  EXPECT_EQ(t->lastU, 0xDEADBEEFu);
  EXPECT_EQ(t->lastF, 2.5);
  EXPECT_EQ(t->lastText, "text");
  EXPECT_EQ(t->lastObject, APIManager::objectForHandle(array));
  EXPECT_EQ(qmGetf(ctx, ctx, QM_ATTR_RESULT), 5.0);

  // A handle given with "u" where the method expects "@".
  qmSend(ctx, thing, kTakeObject, "uu", 1u, array);
  EXPECT_EQ(qmGetError(ctx), 0);
  EXPECT_EQ(t->lastObject, APIManager::objectForHandle(array));

  // An unknown code stops packing and fails the signature check.
  qmSend(ctx, thing, kMixed, "ux", 1u, 2u);
  EXPECT_EQ(qmGetError(ctx), 1);
}

TEST(CApi, PointerAboveFourGigabytesPassesAsToken) {
  qmHandle ctx = qmCreateContext();
  RegisterTestClasses();
  qmSend(ctx, ctx, kAlloc, "u", qmTestThing::classTag);
  qmHandle thing = qmGeti(ctx, ctx, QM_ATTR_RESULT);

  void* hint = reinterpret_cast<void*>(uintptr_t{0x6000} << 32);
  void* high = mmap(hint, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(high, MAP_FAILED);
  ASSERT_GT(reinterpret_cast<uintptr_t>(high), uintptr_t{0xFFFFFFFF});

  unsigned token = qmPointerToken(high);
  EXPECT_NE(token, 0u);
  qmSend(ctx, thing, kTakePointer, "u", token);
  qmTestThing* t = static_cast<qmTestThing*>(APIManager::objectForHandle(thing));
  EXPECT_EQ(t->lastPointer, high);

  EXPECT_EQ(qmPointerToken(nullptr), 0u);
  core::PointerRegistry::Drop(token);
  qmSend(ctx, thing, kTakePointer, "u", token);
  EXPECT_EQ(t->lastPointer, nullptr);
  munmap(high, 4096);
}

TEST(CApi, MethodMayReenterAfterGivingUpTheLock) {
  qmHandle ctx = qmCreateContext();
  RegisterTestClasses();
  qmSend(ctx, ctx, kAlloc, "u", qmTestThing::classTag);
  qmHandle thing = qmGeti(ctx, ctx, QM_ATTR_RESULT);
  qmSend(ctx, thing, kReenter, "");
  qmTestThing* t = static_cast<qmTestThing*>(APIManager::objectForHandle(thing));
  EXPECT_EQ(t->reenteredClassCount, APIManager::classCount());
}

TEST(CApi, LockSerialisesCallersOnSeveralThreads) {
  qmHandle ctx = qmCreateContext();
  auto work = [] {
    qmHandle mine = qmCreateContext();
    for (int i = 0; i < 2000; ++i) {
      qmSend(mine, mine, kAlloc, "u", 7u);
      qmHandle number = qmGeti(mine, mine, QM_ATTR_RESULT);
      EXPECT_EQ(qmGetObjectClass(mine, number), 7u);
      qmSend(mine, mine, kFlush, "");
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(HandleCount(ctx), 4u) << "null, three contexts";
}

TEST(CApiDeathTest, RelockingTheApiLockIsCaught) {
#ifdef NDEBUG
  GTEST_SKIP() << "error-checking mutexes are a debug-build aid";
#else
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(
      {
        LockAPI();
        LockAPI();
      },
      "fatal assertion");
#endif
}

}  // namespace
