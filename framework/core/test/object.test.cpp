// Objects, handles and lifetime: handle reuse order, release, autorelease.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/core/api/builtins.h"
#include "framework/core/system/event.h"
#include "framework/core/system/thread.h"
#include "framework/core/test/test.classes.h"

namespace {

// Global because the callback is a plain function; a test clears it before it counts messages.
std::vector<std::string> g_messages;
void Collect(handle::Handle, CallbackMap& payload) { g_messages.push_back(payload["msg"].text()); }

// The object comes back with a count of 0, so a test that wants to own it must retain it.
qmTestThing* NewThing() { return static_cast<qmTestThing*>(qmAPIinstantiateClass(qmTestThing::classTag)); }

// The numbers expected here start at 1, so no earlier object may still hold a handle when the loop
// begins.
TEST(Handles, FreedHandlesAreReusedLastFreedFirst) {
  APIManager::apiInit();
  RegisterTestClasses();
  EXPECT_EQ(APIManager::objectForHandle(0), nullptr);
  EXPECT_EQ(APIManager::objectForHandle(1000), nullptr);

  std::vector<qmTestThing*> things;
  for (int i = 0; i < 5; ++i) {
    things.push_back(NewThing());
    things.back()->retain();
    EXPECT_EQ(things.back()->getHandle(), static_cast<unsigned>(i + 1));
  }
  EXPECT_EQ(APIManager::objectForHandle(3), things[2]);

  things[2]->release();  // handle 3
  things[4]->release();  // handle 5
  things[3]->release();  // handle 4
  EXPECT_EQ(APIManager::objectForHandle(3), nullptr);

  // Handles were freed in the order 3, 5, 4, so they come back as 4, 5, 3; with none left over,
  // the next object gets the new number 6.
  unsigned expected[] = {4, 5, 3, 6};
  for (unsigned h : expected) {
    qmTestThing* t = NewThing();
    t->retain();
    EXPECT_EQ(t->getHandle(), h);
  }
}

TEST(Release, DestroysRecyclesOrMarksDead) {
  APIManager::apiInit();
  RegisterTestClasses();

  // Count 1 of a registered class: destroyed, slot emptied, block recycled.
  qmTestThing* t = NewThing();
  t->retain();
  unsigned h = t->getHandle();
  // The counter is shared by all objects of the class, so the test compares it with its earlier
  // value.
  int destroyed = qmTestThing::destroyed;
  // release returns the count as it was before the call, hence 1 for the last reference.
  EXPECT_EQ(t->release(), 1);
  EXPECT_EQ(qmTestThing::destroyed, destroyed + 1);
  EXPECT_EQ(APIManager::objectForHandle(h), nullptr);
  qmTestThing* again = NewThing();
  EXPECT_EQ(again, t) << "the next object of the class takes the freed block";

  // Count 1 of class id 0: dead bit, no handle, still in memory.
  qmClass* plain = qmAPIinstantiateClass(0);
  plain->retain();
  unsigned ph = plain->getHandle();
  EXPECT_NE(ph, 0u);
  EXPECT_EQ(plain->release(), 1);
  EXPECT_TRUE(plain->isDead());
  EXPECT_EQ(plain->handle(), 0u);
  EXPECT_EQ(APIManager::objectForHandle(ph), nullptr);

  // Count 0: logged, and the count goes to -1.
  g_messages.clear();
  global::event_mgr->Subscribe("Debug.Log", Callback(&Collect, handle::Handle()), 0);
  // The release above already took the count to 0, so this one is the call too many that gets
  // logged.
  EXPECT_EQ(plain->release(), 0);
  EXPECT_EQ(plain->retainCount(), -1);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "qmClass::release was called on a dead object!");
  // Release left this object in memory, so the test has to give the block back itself.
  mem::pool_delete(plain);
}

TEST(Autorelease, TwiceMeansReleasedTwiceByOneFlush) {
  APIManager::apiInit();
  RegisterTestClasses();
  qmAPIContext* ctx = static_cast<qmAPIContext*>(qmAPIContext_alloc());
  ctx->retain();

  qmTestThing* t = NewThing();
  t->retain();  // the test's own reference
  APIManager::autorelease(ctx, t);
  APIManager::autorelease(ctx, t);
  // One reference is the test's own and each autorelease added another: 1 + 2. The pool keeps the
  // same object as two entries, and the flush gives back both.
  EXPECT_EQ(t->retainCount(), 3);
  EXPECT_EQ(APIManager::poolSize(ctx->creatingThread()), 2u);
  APIManager::flush(ctx);
  EXPECT_EQ(t->retainCount(), 1);
  EXPECT_EQ(APIManager::poolSize(ctx->creatingThread()), 0u);
  t->release();
  ctx->release();
}

TEST(Autorelease, PoolBelongsToTheContextsCreatingThread) {
  APIManager::apiInit();
  RegisterTestClasses();
  qmAPIContext* ctx = nullptr;
  unsigned creator = 0;
  {
    // A context made on another thread keeps that thread's pool.
    std::thread other([&] {
      ctx = static_cast<qmAPIContext*>(qmAPIContext_alloc());
      creator = core::Thread::GetCurrentThread();
    });
    // Joining first makes both variables ready to read, and shows that the pool outlives its
    // thread.
    other.join();
  }
  ctx->retain();
  // With equal thread numbers, the two pool checks below would look at the same pool.
  ASSERT_NE(creator, core::Thread::GetCurrentThread());
  qmTestThing* t = NewThing();
  // The test takes no reference of its own, so the pool holds the only one and the flush destroys
  // the object.
  EXPECT_TRUE(ctx->setObjectResult(t, true));
  EXPECT_EQ(APIManager::poolSize(creator), 1u);
  EXPECT_EQ(APIManager::poolSize(core::Thread::GetCurrentThread()), 0u);
  // Read before the flush, because the object is gone afterwards.
  unsigned h = t->handle();
  int destroyed = qmTestThing::destroyed;
  APIManager::flush(ctx);
  EXPECT_EQ(qmTestThing::destroyed, destroyed + 1);
  EXPECT_EQ(APIManager::objectForHandle(h), nullptr);
  ctx->release();
}

}  // namespace
