// Named events and tagged callback values.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/system/event.h"

namespace {

// Set by the test to its own local vector before anything is published; Record dereferences it
// unchecked.
std::vector<std::string>* g_order = nullptr;

// The user pointer is the name itself, so each call notes which subscription ran, in running
// order.
void Record(handle::Handle user, CallbackMap&) { g_order->push_back(static_cast<const char*>(user.ptr)); }

// The cast strips const only to fit the handle; Record reads the text back as const. The text must
// outlive the subscription, as string literals do.
Callback Named(const char* name) { return Callback(&Record, handle::Handle::FromPointer(const_cast<char*>(name))); }

TEST(Event, HigherPriorityFirstThenFirstSubscribedFirst) {
  std::vector<std::string> order;
  g_order = &order;
  core::Event* e = global::event_mgr->GetEvent("Test.Order");
  e->Subscribe(Named("first 5"), 5);
  e->Subscribe(Named("10"), 10);
  e->Subscribe(Named("second 5"), 5);
  e->Subscribe(Named("-1"), -1);
  e->Subscribe(Named("10"), 10);  // the same callback twice runs twice
  e->Publish();
  // Subscribed as 5, 10, 5, -1, 10. The highest priority runs first, so both tens lead, the two
  // fives keep their subscription order and -1 comes last.
  EXPECT_EQ(order, (std::vector<std::string>{"10", "10", "first 5", "second 5", "-1"}));
}

void WriteKey(handle::Handle, CallbackMap& payload) { payload["written"] = CallbackData(42.0); }
// Writes -1.0 when the key is absent, which lets a test tell "ran and found nothing" from "did not
// run".
void ReadKey(handle::Handle user, CallbackMap& payload) {
  // find leaves the map as it was; operator[] would insert the key into a payload that other
  // handlers and the publisher share.
  auto it = payload.find("written");
  *static_cast<double*>(user.ptr) = it == payload.end() ? -1.0 : it->second.number();
}

TEST(Event, HandlersShareThePayloadButEachPublishStartsEmpty) {
  double seen = 0;
  // Priority 2 puts the writer ahead of the reader at priority 1; the other way round the reader
  // would find no key.
  global::event_mgr->Subscribe("Test.Payload", Callback(&WriteKey, handle::Handle()), 2);
  global::event_mgr->Subscribe("Test.Payload", Callback(&ReadKey, handle::Handle::FromPointer(&seen)), 1);
  // Handlers work on this very map, so what WriteKey stores can be read here after Publish
  // returns.
  CallbackMap payload;
  global::event_mgr->Publish("Test.Payload", payload);
  EXPECT_EQ(seen, 42.0);
  ASSERT_EQ(payload.count("written"), 1u);
  EXPECT_EQ(payload["written"].number(), 42.0);

  // The publisher's own empty map: the second handler runs before nothing wrote.
  core::Event* e = global::event_mgr->GetEvent("Test.Payload.ReadOnly");
  // seen still holds 42.0 from the first half, so -1.0 below proves that ReadKey ran and got an
  // empty map.
  e->Subscribe(Callback(&ReadKey, handle::Handle::FromPointer(&seen)), 0);
  global::event_mgr->Publish("Test.Payload.ReadOnly");
  EXPECT_EQ(seen, -1.0);
}

struct Counter {
  int calls = 0;
  handle::Handle last;
  void OnEvent(handle::Handle user, CallbackMap&) {
    ++calls;
    last = user;
  }
};

TEST(Event, MemberAndNullCallbacks) {
  Counter counter;
  // The value needs 33 bits: a handle cut to 32 bits would come back as 0x23456789 and fail the
  // comparison.
  global::event_mgr->Subscribe("Test.Member",
                               Callback(&counter, &Counter::OnEvent, handle::Handle::FromInt(0x123456789ull)), 0);
  global::event_mgr->Subscribe("Test.Member", Callback(), 0);  // object and function null: no effect
  global::event_mgr->Publish("Test.Member");
  EXPECT_EQ(counter.calls, 1);
  EXPECT_EQ(counter.last.u64, 0x123456789ull);
}

TEST(Event, PublishingAnUnknownNameCreatesItAndCallsNothing) {
  global::event_mgr->Publish("Test.Nobody");
  core::Event* e = global::event_mgr->GetEvent("Test.Nobody");
  EXPECT_EQ(e->HandlerCount(), 0u);
  // One name gives one object, so a pointer from GetEvent can be kept and used later, as other
  // tests here do.
  EXPECT_EQ(e, global::event_mgr->GetEvent("Test.Nobody"));
  EXPECT_NE(e, global::event_mgr->GetEvent("test.nobody"));  // names compare exactly
}

// The log may run during static initialisation of any library, so the
// event manager must work before main: this object subscribes and publishes
// while the program's statics are still being made.
struct EarlyUser {
  // This initialiser runs before the constructor's body, so Seen can already count while the
  // object is being built.
  int calls = 0;
  // Adds 1 only when the payload carries 3.0, so a call with a lost or different payload does not
  // count.
  void Seen(handle::Handle, CallbackMap& payload) { calls += payload["n"].number() == 3.0; }
  // The callback keeps this object's address for as long as the event exists, which is why the
  // object is a static and not a local.
  EarlyUser() {
    global::event_mgr->Subscribe("Test.Early", Callback(this, &EarlyUser::Seen, handle::Handle()), 0);
    CallbackMap payload;
    payload["n"] = CallbackData(3.0);
    global::event_mgr->GetEvent("Test.Early")->Publish(payload);
  }
} g_early;

TEST(EventManager, WorksDuringStaticInitialisation) {
  // The single call comes from the constructor, before main; the publish below makes the second.
  EXPECT_EQ(g_early.calls, 1);
  CallbackMap payload;
  payload["n"] = CallbackData(3.0);
  global::event_mgr->Publish("Test.Early", payload);  // the early subscription still holds
  EXPECT_EQ(g_early.calls, 2);
}

// ---- handlers that re-enter their own event ----

struct Reentrant {
  // Has no default: a test must assign it before the first publish.
  core::Event* event;
  int calls = 0;
  void Publish(handle::Handle, CallbackMap&) {
    // Counted before the nested publish, so a count of 1 shows that the refused publish did not
    // run the handler again.
    ++calls;
    event->Publish();  // would relock the held, non-recursive lock
  }
  void Subscribe(handle::Handle, CallbackMap&) {
    ++calls;
    event->Subscribe(Callback(this, &Reentrant::Subscribe, handle::Handle()), 0);
  }
};

std::vector<std::string>* g_logged = nullptr;
void CaptureLog(handle::Handle, CallbackMap& payload) { g_logged->push_back(payload["msg"].text()); }

TEST(Event, HandlerPublishingOrSubscribingItsOwnEventIsRefusedAndLogged) {
  std::vector<std::string> logged;
  g_logged = &logged;
  // Subscribed before any refusal happens, so that all of them are collected. It is a different
  // event from the ones under test, so its handler may run while they are publishing.
  global::event_mgr->Subscribe("Debug.Log", Callback(&CaptureLog, handle::Handle()), 0);

  Reentrant r;
  r.event = global::event_mgr->GetEvent("Test.SelfPublish");
  r.event->Subscribe(Callback(&r, &Reentrant::Publish, handle::Handle()), 0);
  r.event->Publish();
  EXPECT_EQ(r.calls, 1);

  Reentrant s;
  s.event = global::event_mgr->GetEvent("Test.SelfSubscribe");
  s.event->Subscribe(Callback(&s, &Reentrant::Subscribe, handle::Handle()), 0);
  s.event->Publish();
  // The second publish exposes a subscription wrongly accepted in the first: two handlers would
  // then run and calls would reach 3.
  s.event->Publish();
  EXPECT_EQ(s.calls, 2);
  EXPECT_EQ(s.event->HandlerCount(), 1u);

  // One refused publish and two refused subscriptions, in that order. Being an ASSERT, it also
  // guards the indexing below.
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_NE(logged[0].find("may not publish"), std::string::npos) << logged[0];
  EXPECT_NE(logged[1].find("may not subscribe to"), std::string::npos) << logged[1];
}

// A handler may publish another event, whose handler may publish a third.
void PublishInner(handle::Handle, CallbackMap&) { global::event_mgr->Publish("Test.Inner"); }

TEST(Event, HandlerMayPublishOtherEvents) {
  Counter inner;
  global::event_mgr->Subscribe("Test.Inner", Callback(&inner, &Counter::OnEvent, handle::Handle()), 0);
  global::event_mgr->Subscribe("Test.Outer", Callback(&PublishInner, handle::Handle()), 0);
  global::event_mgr->Publish("Test.Outer");
  global::event_mgr->Publish("Test.Outer");
  // Each outer publish reaches the inner handler once, while the outer event is still being
  // published.
  EXPECT_EQ(inner.calls, 2);
}

// ---- threads ----

struct Tally {
  long calls = 0;  // plain: handler calls of one event are serialised by its lock
  // Both tallies write the same key, so a payload holds exactly one entry whether or not the late
  // subscriber has joined.
  void Count(handle::Handle, CallbackMap& payload) {
    ++calls;
    payload["seen"] = CallbackData(1.0);
  }
};

TEST(EventThreaded, ConcurrentPublishesAndALateSubscriberLoseAndRepeatNothing) {
  core::Event* e = global::event_mgr->GetEvent("Test.Threads");
  Tally a, late;
  e->Subscribe(Callback(&a, &Tally::Count, handle::Handle()), 10);
  const int kPublishes = 2000;
  // Lets the late subscription wait until both publishers have started, so that it can fall among
  // their publishes.
  std::atomic<int> started{0};
  auto publisher = [&] {
    ++started;
    for (int i = 0; i < kPublishes; ++i) {
      CallbackMap payload;
      e->Publish(payload);
      ASSERT_EQ(payload.size(), 1u);
    }
  };
  std::thread t1(publisher), t2(publisher);
  while (started.load() < 2) std::this_thread::yield();
  e->Subscribe(Callback(&late, &Tally::Count, handle::Handle()), 0);  // during the publishes
  // Both joins must come before the plain counters are read here.
  t1.join();
  t2.join();
  EXPECT_EQ(a.calls, 2 * kPublishes);
  // Only an upper bound can be checked: how many of the 4000 publishes came before the late
  // subscription depends on timing.
  EXPECT_LE(late.calls, 2 * kPublishes);
  e->Publish();
  EXPECT_EQ(a.calls, 2 * kPublishes + 1);
}

TEST(EventThreaded, NamesAreLookedUpAndCreatedFromManyThreads) {
  std::vector<std::thread> threads;
  // One vector for each thread, sized before the threads start, so they append without a lock and
  // the outer vector does not move.
  std::vector<std::vector<core::Event*>> found(4);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([t, &found] {
      for (int i = 0; i < 200; ++i) found[t].push_back(global::event_mgr->GetEvent("Test.Name." + std::to_string(i)));
    });
  }
  for (auto& th : threads) th.join();
  // Equal pointers for all 200 names mean that threads racing to create a name ended up with the
  // same event.
  for (int t = 1; t < 4; ++t) EXPECT_EQ(found[t], found[0]);
}

// ---- CallbackData ----

TEST(CallbackData, CopyIsDeepAndReleaseFreesOnlyOwnedBlocks) {
  CallbackData vec(1.0, 2.0, 3.0, 4.0);
  {
    CallbackData text("hello");
    vec.copy(text);  // frees the old 32-byte block (ASan reports a leak otherwise)
    // vec must hold its own copy of the text by now, or the checks after this block would read
    // freed memory.
    text.release();
    EXPECT_EQ(text.type, CallbackData::kEmpty);
    EXPECT_EQ(text.payload.u64, 0u);
  }
  ASSERT_EQ(vec.type, CallbackData::kString);
  EXPECT_STREQ(vec.text(), "hello");

  CallbackData num(2.5);
  // A number owns no block. Were its payload taken for a pointer, the bits of 2.5 would be passed
  // to the deallocator.
  num.release();
  EXPECT_EQ(num.type, CallbackData::kEmpty);
  EXPECT_EQ(num.payload.u64, 0u);
  CallbackData empty;
  empty.release();
  EXPECT_EQ(empty.type, CallbackData::kEmpty);

  CallbackData v2(5, 6, 7, 8);
  // Copied before v2 is released, so the values read below can come only from the copy's own
  // block.
  CallbackData copy = v2;
  v2.release();
  ASSERT_EQ(copy.type, CallbackData::kVector4);
  EXPECT_EQ(copy.vector4()[0], 5.0);
  EXPECT_EQ(copy.vector4()[3], 8.0);
  // Self-assignment keeps the value (through a reference, as a container's
  // own code reaches it).
  const CallbackData& same = copy;
  copy = same;
  EXPECT_EQ(copy.vector4()[2], 7.0);
}

TEST(CallbackData, MapsCopyAndEraseWithoutDoubleFree) {
  CallbackMap a;
  a["s"] = CallbackData("text");
  a["v"] = CallbackData(1, 2, 3, 4);
  a["n"] = CallbackData(3.0);
  CallbackMap b = a;
  // Destroys one value through erase and the rest through clear; b must still read all it copied.
  a.erase("s");
  a.clear();
  EXPECT_STREQ(b["s"].text(), "text");
  EXPECT_EQ(b["v"].vector4()[1], 2.0);
  CallbackMap c;
  // Covers assignment, where the line that made b covered copy construction.
  c = b;
  b.erase("v");
  EXPECT_EQ(c["v"].vector4()[3], 4.0);
  EXPECT_EQ(c["n"].number(), 3.0);
}

}  // namespace
