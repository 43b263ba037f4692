// The exported C interface, driven as an outside caller drives it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/api/api.lock.h"
#include "framework/core/api/builtins.h"
#include "framework/core/api/context.methods.h"
#include "framework/core/api/pointer.registry.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/system/event.h"
#include "framework/core/test/test.classes.h"

namespace {

// Method ids of qmTestThing. They must match the order in which that class lists its methods.
enum { kTakeObject = 1, kMixed = 3, kTakePointer = 4, kReenter = 5 };

// The count includes the null object and the contexts, so tests compare it with an earlier count.
// The send replaces the last result of ctx, so read that result first if it is still needed.
unsigned HandleCount(qmHandle ctx) {
  qmSend(ctx, ctx, QM_CONTEXT_GET_HANDLE_COUNT, "");
  return qmGeti(ctx, ctx, QM_ATTR_RESULT);
}

// Size first, then exactly that many bytes, since qmGetb writes no terminator.
std::string StringResult(qmHandle ctx) {
  unsigned n = qmGetbsize(ctx, ctx, QM_ATTR_RESULT);
  std::string s(n, '\0');
  qmGetb(ctx, ctx, QM_ATTR_RESULT, n, &s[0]);
  return s;
}

TEST(CApi, InitOnceAndFirstContext) {
  // A context before any qmInit works and is the first object with a handle.
  qmHandle ctx = qmCreateContext();
  // Handle 1 is given only to the first object of the process, so no test may create one before
  // this.
  EXPECT_EQ(ctx, 1u);
  // Creating the context has already initialised the API, so this call has nothing left to do and
  // returns 0.
  EXPECT_EQ(qmInit(), 0);
  EXPECT_EQ(HandleCount(ctx), 2u) << "the null object and the context";
  EXPECT_EQ(qmGetObjectClass(ctx, ctx), 1u);
}

// Only the first call of a process initialises: checked in a process of its
// own (the threadsafe style runs the statement in a fresh run of this
// program), whatever tests ran here before.
TEST(CApi, InitReturnsOneThenZero) {
  // The setting stays on for later death tests in the same run.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The child exits with 0 only if the first call gave 1 and the second gave 0. Any other pair
  // gives exit code 1 and fails the test.
  EXPECT_EXIT(
      {
        const int first = qmInit();
        const int second = qmInit();
        std::exit(first == 1 && second == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(CApi, BadHandles) {
  qmHandle ctx = qmCreateContext();
  // Class 5 is qmArray: a valid object, but not a context, which is what the next check needs.
  qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", 5u);
  qmHandle array = qmGeti(ctx, ctx, QM_ATTR_RESULT);
  ASSERT_NE(array, 0u);

  // A context handle that is no context: nothing happens, no error anywhere.
  // Had the send run on the real context, its result would now be the class
  // count instead of the array.
  qmSend(array, ctx, QM_CONTEXT_GET_NUMBER_OF_CLASSES, "");
  // Reading the untouched result shows that the call did not run on ctx.
  EXPECT_EQ(qmGeti(ctx, ctx, QM_ATTR_RESULT), array);
  EXPECT_EQ(qmGetError(ctx), 0);
  EXPECT_EQ(qmGeti(array, ctx, QM_ATTR_RESULT), 0u);

  // An object handle that does not resolve.
  qmSend(ctx, 999, QM_CONTEXT_GET_NUMBER_OF_CLASSES, "");
  // Here the context is valid and only the object is not, so the error is recorded on ctx.
  EXPECT_EQ(qmGetError(ctx), 1);
  EXPECT_EQ(qmGetObjectClass(ctx, 0), 0u);
  // The flag was already set by the send to 999, so this shows only that reading the class did not
  // clear it.
  EXPECT_EQ(qmGetError(ctx), 1);

  // After a failed send the result type is 0: reading 1001 fails again.
  qmSend(ctx, ctx, QM_CONTEXT_GET_CLASS_NAME, "u", 999u);
  EXPECT_EQ(qmGetError(ctx), 1);
  EXPECT_EQ(qmGetResultType(ctx), 0);
  EXPECT_EQ(qmGeti(ctx, ctx, QM_ATTR_RESULT), 0u);
  EXPECT_EQ(qmGetError(ctx), 1);
}

// The named ids callers send to the context are the methods registered there.
TEST(CApi, ContextMethodIdsNameTheirMethods) {
  // Ties each constant to the name registered under that id. If a method is inserted or moved in
  // the context's method list, the names after it no longer match.
  const struct {
    unsigned id;
    const char* name;
  } methods[] = {
      {QM_CONTEXT_GET_NUMBER_OF_CLASSES, "getNumberOfClasses"},
      {QM_CONTEXT_GET_CLASS_NAME, "getClassName"},
      {QM_CONTEXT_GET_NUMBER_OF_METHODS, "getNumberOfMethods"},
      {QM_CONTEXT_GET_METHOD_NAME, "getMethodName"},
      {QM_CONTEXT_GET_METHOD_SIGNATURE, "getMethodSignature"},
      {QM_CONTEXT_GET_METHOD_HELP, "getMethodHelp"},
      {QM_CONTEXT_GET_SEND_COUNT, "getSendCount"},
      {QM_CONTEXT_CLEAR_SEND_COUNT, "clearSendCount"},
      {QM_CONTEXT_GET_SYSTEM_SEND_COUNT, "getSystemSendCount"},
      {QM_CONTEXT_CLEAR_SYSTEM_SEND_COUNT, "clearSystemSendCount"},
      {QM_CONTEXT_GET_CLASS_OF_OBJECT, "getClassOfObject"},
      {QM_CONTEXT_ALLOC, "alloc"},
      {QM_CONTEXT_RETAIN, "retain"},
      {QM_CONTEXT_RELEASE, "release"},
      {QM_CONTEXT_AUTORELEASE, "autorelease"},
      {QM_CONTEXT_FLUSH_AUTORELEASE_POOL, "flushAutoreleasePool"},
      {QM_CONTEXT_LOAD_MODULE, "loadModule"},
      {QM_CONTEXT_SET_DLL_PATH, "setDllPath"},
      {QM_CONTEXT_DEBUG_LOG, "debugLog"},
      {QM_CONTEXT_DEBUG_LOG_EX, "debugLogEx"},
      {QM_CONTEXT_GET_HANDLE_COUNT, "getHandleCount"},
      {QM_CONTEXT_GET_CURRENT_THREAD_NAME, "getCurrentThreadName"},
  };
  qmHandle ctx = qmCreateContext();
  // The class id is read from the context itself, so the loop does not rest on a fixed number.
  const unsigned context_class = qmGetObjectClass(ctx, ctx);
  for (const auto& m : methods) {
    qmSend(ctx, ctx, QM_CONTEXT_GET_METHOD_NAME, "uu", context_class, m.id);
    // Stops here on a failed lookup, as there would be no string result to read below.
    ASSERT_EQ(qmGetResultType(ctx), QM_RESULT_STRING) << m.name;
    EXPECT_EQ(StringResult(ctx), m.name);
  }
}

TEST(CApi, StringAndNumberResults) {
  qmHandle ctx = qmCreateContext();
  qmSend(ctx, ctx, QM_CONTEXT_GET_CLASS_NAME, "u", 0u);
  EXPECT_EQ(qmGetResultType(ctx), QM_RESULT_STRING);
  // Class 0 is "qmClass", seven characters, and the size does not count a terminator.
  EXPECT_EQ(qmGetbsize(ctx, ctx, QM_ATTR_RESULT), 7u);
  char buffer[8];
  // The filler shows where writing stopped: asking for 4 of the 7 bytes must leave the other four
  // x characters in place.
  std::memset(buffer, 'x', sizeof buffer);
  qmGetb(ctx, ctx, QM_ATTR_RESULT, 4, buffer);
  EXPECT_EQ(std::string(buffer, 8), "qmClxxxx") << "four bytes, no terminator";

  qmSend(ctx, ctx, QM_CONTEXT_GET_NUMBER_OF_CLASSES, "");
  // Ids 0 to 8 are the built-in classes. The count holds only while nothing else is registered, so
  // this test has to run before those that call RegisterTestClasses.
  EXPECT_EQ(qmGeti(ctx, ctx, QM_ATTR_RESULT), 9u);
  // An integer result is not converted for a float read: the caller gets NaN and the error flag is
  // set.
  EXPECT_TRUE(std::isnan(qmGetf(ctx, ctx, QM_ATTR_RESULT)));
  EXPECT_EQ(qmGetError(ctx), 1);
  qmAPIContext* c = static_cast<qmAPIContext*>(APIManager::objectForHandle(ctx));
  EXPECT_EQ(c->errorMessage(), "The last result was not a number.");
  // The failed read did not discard the result; its type is still integer.
  EXPECT_EQ(qmGeti(ctx, ctx, QM_ATTR_RESULT_TYPE), static_cast<unsigned>(QM_RESULT_INTEGER));

  qmSend(ctx, ctx, QM_CONTEXT_GET_CURRENT_THREAD_NAME, "");
  // Expects a thread that has not been named yet. The name set next stays with this thread for the
  // tests that follow.
  EXPECT_EQ(StringResult(ctx), "");
  core::Thread::SetCurrentThreadName("Main Thread");
  qmSend(ctx, ctx, QM_CONTEXT_GET_CURRENT_THREAD_NAME, "");
  EXPECT_EQ(StringResult(ctx), "Main Thread");

  qmSend(ctx, ctx, QM_CONTEXT_LOAD_MODULE, "*", "component://nothing");
  EXPECT_EQ(qmGetError(ctx), 1);
  EXPECT_EQ(c->errorMessage(), "Failed to load module");
}

TEST(CApi, AllocIsHeldByTheAutoreleasePoolUntilFlush) {
  qmHandle ctx = qmCreateContext();
  // Objects earlier tests left in this thread's pool go first.
  qmSend(ctx, ctx, QM_CONTEXT_FLUSH_AUTORELEASE_POOL, "");
  // Taken after the flush, so that only the array below can change the count.
  unsigned before = HandleCount(ctx);
  qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", 5u);
  ASSERT_EQ(qmGetResultType(ctx), QM_RESULT_OBJECT);
  qmHandle array = qmGeti(ctx, ctx, QM_ATTR_RESULT);
  EXPECT_EQ(qmGetObjectClass(ctx, array), 5u);
  // This one reference belongs to the autorelease pool, not to the caller. Whoever wants the array
  // beyond the next flush has to retain it.
  EXPECT_EQ(APIManager::objectForHandle(array)->retainCount(), 1);
  EXPECT_EQ(HandleCount(ctx), before + 1);

  qmSend(ctx, ctx, QM_CONTEXT_FLUSH_AUTORELEASE_POOL, "");
  EXPECT_EQ(HandleCount(ctx), before);
  // The pool gave up the last reference, so the object is gone and its handle resolves to null.
  EXPECT_EQ(APIManager::objectForHandle(array), nullptr);

  qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", 999u);
  EXPECT_EQ(qmGetError(ctx), 1);
}

std::vector<CallbackMap> g_logged;
// Stores a copy of each payload, so the test can look at it after the event is over.
void Collect(handle::Handle, CallbackMap& payload) { g_logged.push_back(payload); }

TEST(CApi, DebugLogExBySeverity) {
  qmHandle ctx = qmCreateContext();
  global::event_mgr->Subscribe("Debug.Log", Callback(&Collect, handle::Handle()), 0);
  struct Case {
    unsigned severity;
    bool published;
    const char* src;
  };
  // Severities 1 to 8 are published; 0 and 9, just outside that range, are dropped. Severity 8
  // goes out with an empty source although "test" was passed.
  const Case cases[] = {{0, false, ""}, {1, true, "test"}, {4, true, "test"}, {7, true, "test"},
                        {8, true, ""},  {9, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.severity);
    g_logged.clear();
    qmSend(ctx, ctx, QM_CONTEXT_DEBUG_LOG_EX, "u**", c.severity, "test", "hello");
    // A severity outside the range is dropped silently; the caller sees no error.
    EXPECT_EQ(qmGetError(ctx), 0);
    // Must be an ASSERT, since the lines below index the first entry.
    ASSERT_EQ(g_logged.size(), c.published ? 1u : 0u);
    if (!c.published) continue;
    // The newline is added on the way; the caller sent "hello" without one.
    EXPECT_STREQ(g_logged[0]["msg"].text(), "hello\n");
    EXPECT_STREQ(g_logged[0]["src"].text(), c.src);
    EXPECT_EQ(g_logged[0]["sev"].number(), static_cast<double>(c.severity));
  }
}

TEST(CApi, MixedArgumentsThroughTheVariadicEntry) {
  qmHandle ctx = qmCreateContext();
  RegisterTestClasses();
  qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", qmTestThing::classTag);
  qmHandle thing = qmGeti(ctx, ctx, QM_ATTR_RESULT);
  qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", 5u);
  qmHandle array = qmGeti(ctx, ctx, QM_ATTR_RESULT);

  // One argument of each kind, to show that each is read from the variadic list at its own width.
  // The unsigned value has its top bit set, so a loss on the way through a narrower or signed type
  // would show.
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
  // The handle is resolved all the same, so the method receives the object and not the number.
  EXPECT_EQ(qmGetError(ctx), 0);
  EXPECT_EQ(t->lastObject, APIManager::objectForHandle(array));

  // An unknown code stops packing and fails the signature check.
  qmSend(ctx, thing, kMixed, "ux", 1u, 2u);
  EXPECT_EQ(qmGetError(ctx), 1);
}

// The checked send answers, in one call, what the error and result-type reads
// give after a plain send, and its arguments arrive as the plain send's do.
TEST(CApi, CheckedSendReturnsTheErrorOrTheResultType) {
  qmHandle ctx = qmCreateContext();
  RegisterTestClasses();
  qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", qmTestThing::classTag);
  const qmHandle thing = qmGeti(ctx, ctx, QM_ATTR_RESULT);
  qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", 5u);
  const qmHandle array = qmGeti(ctx, ctx, QM_ATTR_RESULT);

  // In the expected column -1 stands for a failed call; the other rows name the result type.
  const struct {
    const char* what;
    qmHandle object;
    unsigned method;
    int expected;
    unsigned arg;
  } cases[] = {
      {"integer", ctx, QM_CONTEXT_GET_NUMBER_OF_CLASSES, QM_RESULT_INTEGER, 0},
      {"text", ctx, QM_CONTEXT_GET_CLASS_NAME, QM_RESULT_STRING, 0},
      {"object", ctx, QM_CONTEXT_ALLOC, QM_RESULT_OBJECT, 5},
      {"nothing", ctx, QM_CONTEXT_CLEAR_SEND_COUNT, QM_RESULT_NONE, 0},
      {"failed call", ctx, QM_CONTEXT_GET_CLASS_NAME, -1, 999},
      {"method id 0", ctx, 0, -1, 0},
      {"object that does not resolve", 999, QM_CONTEXT_GET_CLASS_NAME, -1, 0},
  };
  for (const auto& c : cases) {
    // Only these two methods are sent an argument. The rest get an empty signature, as a signature
    // that does not fit the method makes the send fail.
    const bool takesArg = c.method == QM_CONTEXT_GET_CLASS_NAME || c.method == QM_CONTEXT_ALLOC;
    const int got = takesArg ? qmSendResult(ctx, c.object, c.method, "u", c.arg)
                             : qmSendResult(ctx, c.object, c.method, "");
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(qmGetError(ctx), c.expected < 0 ? 1 : 0) << c.what;
    // After a failure there is no result type to compare with -1, so the plain read is checked
    // only for calls that succeed.
    if (c.expected >= 0) {
      EXPECT_EQ(qmGetResultType(ctx), c.expected) << c.what;
    }
  }
  // A success after a failure clears the error.
  EXPECT_EQ(qmSendResult(ctx, ctx, QM_CONTEXT_GET_NUMBER_OF_CLASSES, ""), QM_RESULT_INTEGER);
  EXPECT_EQ(qmGetError(ctx), 0);

  // Mixed arguments arrive whole.
  EXPECT_EQ(qmSendResult(ctx, thing, kMixed, "uf*@", 7u, 2.5, "text", array), QM_RESULT_FLOAT);
  const qmTestThing* t = static_cast<qmTestThing*>(APIManager::objectForHandle(thing));
  EXPECT_EQ(t->lastU, 7u);
  EXPECT_EQ(t->lastF, 2.5);
  EXPECT_EQ(t->lastText, "text");
  EXPECT_EQ(t->lastObject, APIManager::objectForHandle(array));
  EXPECT_EQ(qmSendResult(ctx, thing, kMixed, "ux", 1u, 2u), -1) << "an unknown code";

  // A context handle that is no context: nothing runs, nothing fails.
  qmSend(ctx, ctx, QM_CONTEXT_GET_NUMBER_OF_CLASSES, "");
  const unsigned classes = qmGeti(ctx, ctx, QM_ATTR_RESULT);
  // Had alloc run on ctx, its result would now be a new object's handle instead of the class count
  // read just before.
  EXPECT_EQ(qmSendResult(array, ctx, QM_CONTEXT_ALLOC, "u", 5u), QM_RESULT_NONE);
  EXPECT_EQ(qmGeti(ctx, ctx, QM_ATTR_RESULT), classes);
  EXPECT_EQ(qmGetError(ctx), 0);
}

TEST(CApi, PointerAboveFourGigabytesPassesAsToken) {
  qmHandle ctx = qmCreateContext();
  RegisterTestClasses();
  qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", qmTestThing::classTag);
  qmHandle thing = qmGeti(ctx, ctx, QM_ATTR_RESULT);

  // 0x6000 shifted by 32 bits is 0x600000000000, far above 4 GB. Without MAP_FIXED it is only a
  // wish and the kernel may choose another address, so the assertion below checks what it gave.
  void* hint = reinterpret_cast<void*>(uintptr_t{0x6000} << 32);
  void* high = mmap(hint, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(high, MAP_FAILED);
  ASSERT_GT(reinterpret_cast<uintptr_t>(high), uintptr_t{0xFFFFFFFF});

  // The API carries 32-bit unsigned arguments, so a pointer this high cannot travel as itself. The
  // token stands for it, and the receiving method gets the full pointer back.
  unsigned token = qmPointerToken(high);
  EXPECT_NE(token, 0u);
  qmSend(ctx, thing, kTakePointer, "u", token);
  qmTestThing* t = static_cast<qmTestThing*>(APIManager::objectForHandle(thing));
  EXPECT_EQ(t->lastPointer, high);

  EXPECT_EQ(qmPointerToken(nullptr), 0u);
  // Once dropped, the token gives a null pointer in place of the old address. It is dropped before
  // the page is unmapped, so it never leads to memory that is gone.
  core::PointerRegistry::Drop(token);
  qmSend(ctx, thing, kTakePointer, "u", token);
  EXPECT_EQ(t->lastPointer, nullptr);
  munmap(high, 4096);
}

TEST(CApi, MethodMayReenterAfterGivingUpTheLock) {
  qmHandle ctx = qmCreateContext();
  RegisterTestClasses();
  qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", qmTestThing::classTag);
  qmHandle thing = qmGeti(ctx, ctx, QM_ATTR_RESULT);
  qmSend(ctx, thing, kReenter, "");
  qmTestThing* t = static_cast<qmTestThing*>(APIManager::objectForHandle(thing));
  // The method asked for the class count through a send of its own while the outer send was still
  // running.
  EXPECT_EQ(t->reenteredClassCount, APIManager::classCount());
}

TEST(CApi, LockSerialisesCallersOnSeveralThreads) {
  qmHandle ctx = qmCreateContext();
  // Clears what earlier tests left in this thread's pool, so that it does not enter the count
  // below.
  qmSend(ctx, ctx, QM_CONTEXT_FLUSH_AUTORELEASE_POOL, "");
  const unsigned before = HandleCount(ctx);
  // Each thread has its own context, so one thread's result cannot replace the other's between the
  // send and the read. Handles and reference counts are shared, and the lock has to protect them.
  auto work = [] {
    qmHandle mine = qmCreateContext();
    for (int i = 0; i < 2000; ++i) {
      qmSend(mine, mine, QM_CONTEXT_ALLOC, "u", 7u);
      qmHandle number = qmGeti(mine, mine, QM_ATTR_RESULT);
      EXPECT_EQ(qmGetObjectClass(mine, number), 7u);
      // The autorelease pool belongs to the thread, so this frees the number just made and leaves
      // the other thread's alone.
      qmSend(mine, mine, QM_CONTEXT_FLUSH_AUTORELEASE_POOL, "");
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  // Counted after both joins. The 4000 numbers are gone, while each thread's context keeps its
  // handle.
  EXPECT_EQ(HandleCount(ctx), before + 2) << "the two threads' contexts, and no number left";
}

TEST(CApiDeathTest, RelockingTheApiLockIsCaught) {
#ifdef NDEBUG
  GTEST_SKIP() << "error-checking mutexes are a debug-build aid";
#else
  // Runs the statement in a fresh run of the program instead of a plain fork, which matters once
  // earlier tests have started threads.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The second LockAPI is on the same thread, so the child must die with the assertion instead of
  // waiting for itself for ever.
  EXPECT_DEATH(
      {
        LockAPI();
        LockAPI();
      },
      "fatal assertion");
#endif
}

}  // namespace
