// The built-in value classes and qmCallback, end to end through the C
// interface where it reaches them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/api/api.lock.h"
#include "framework/core/api/builtins.h"
#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/system/memory.h"

namespace {

// Counts its destructions, to check the retain balance of containers.
struct Probe : qmClass {
  // SetUp registers the class before a test allocates a Probe by this id.
  static unsigned classTag;
  // Shared by all probes and tests, so SetUp sets it back to 0 before each test.
  static int destroyed;
  Probe() : qmClass(classTag) {}
  ~Probe() override { ++destroyed; }
};
unsigned Probe::classTag = 0;
int Probe::destroyed = 0;
// Takes the probe from its memory pool. The fixture hands this function over when it registers the
// class.
qmClass* Probe_alloc() { return mem::pool_new<Probe>(); }

class Builtins : public ::testing::Test {
 protected:
  // Each test gets a context of its own. The class has to be registered before the first
  // Alloc(Probe::classTag), and the counter is cleared last so that each test counts from 0.
  void SetUp() override {
    qmInit();
    ctx = qmCreateContext();
    qmRegisterClass<Probe>("Probe", &Probe_alloc);
    Probe::destroyed = 0;
  }

  // The cast is unchecked; it holds because ctx came from qmCreateContext.
  qmAPIContext* C() { return static_cast<qmAPIContext*>(APIManager::objectForHandle(ctx)); }
  // Gives an empty string when the error flag is clear, so comparing with an expected message
  // checks the flag and the text together.
  std::string Error() { return qmGetError(ctx) ? C()->errorMessage() : std::string(); }
  // Sends alloc and reads the new handle from the context's result. The autorelease pool holds the
  // object, so it dies at the next Flush unless something else has retained it.
  unsigned Alloc(unsigned classId) {
    qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", classId);
    return qmGeti(ctx, ctx, QM_ATTR_RESULT);
  }
  // Answers ~0u when the last result has another type, so a failed send cannot pass for a count
  // such as 0.
  unsigned Integer() { return qmGetResultType(ctx) == QM_RESULT_INTEGER ? qmGeti(ctx, ctx, QM_ATTR_RESULT) : ~0u; }
  unsigned Object() { return qmGetResultType(ctx) == QM_RESULT_OBJECT ? qmGeti(ctx, ctx, QM_ATTR_RESULT) : ~0u; }
  // Asks for the size first and copies exactly that many bytes, so a zero byte inside the result
  // is kept.
  std::string Bytes() {
    unsigned n = qmGetbsize(ctx, ctx, QM_ATTR_RESULT);
    std::string s(n, '?');
    qmGetb(ctx, ctx, QM_ATTR_RESULT, n, &s[0]);
    return s;
  }
  // Empties the autorelease pool; objects that only the pool was holding are destroyed here.
  void Flush() { qmSend(ctx, ctx, QM_CONTEXT_FLUSH_AUTORELEASE_POOL, ""); }

  qmHandle ctx = 0;
};

TEST_F(Builtins, VectorAttributesGrowAndResize) {
  // Attributes 1 to 4 are the four fixed components and attribute 5 is further[0]. So attribute 7
  // is further[2], and setting it needs three further elements.
  qmVector v(1, 2, 3, 4);
  qmAPIContext* c = C();
  EXPECT_EQ(v.getf(c, 1), 1.0);
  EXPECT_EQ(v.getf(c, 4), 4.0);
  EXPECT_TRUE(v.setf(c, 7, 9.5));  // grows the further elements to (0, 0, 9.5)
  ASSERT_EQ(v.further.size(), 3u);
  EXPECT_EQ(v.further[0], 0.0);
  EXPECT_EQ(v.further[2], 9.5);
  EXPECT_EQ(v.getf(c, 6), 0.0);
  EXPECT_FALSE(c->hasError());

  // Attribute 0 lies below the first one, and 8 is one past the last, as 4 fixed plus 3 further
  // elements make 7. Reading must report an error and must not grow the vector.
  struct Bad {
    unsigned attr;
  } bad[] = {{0}, {8}, {9}, {0xFFFFFFFFu}};
  for (const Bad& b : bad) {
    EXPECT_EQ(v.getf(c, b.attr), 0.0);
    EXPECT_EQ(c->errorMessage(), "Invalid attribute") << b.attr;
  }
  EXPECT_FALSE(v.setf(c, 0, 1.0));
  EXPECT_EQ(c->errorMessage(), "Invalid attribute");
  // Script input must not be able to ask for gigabytes.
  EXPECT_FALSE(v.setf(c, 0xFFFFFFFFu, 1.0));
  EXPECT_EQ(c->errorMessage(), "Invalid attribute");
  // The refused writes left the size as it was.
  EXPECT_EQ(v.further.size(), 3u);
  // The limit counts the four fixed components too, so the highest attribute accepted leaves
  // kMaxElements - 4 further elements.
  EXPECT_TRUE(v.setf(c, qmVector::kMaxElements, 1.0));
  EXPECT_EQ(v.further.size(), qmVector::kMaxElements - 4);
  EXPECT_EQ(v.getf(nullptr, 0), 0.0);  // no context, no error to report
}

TEST_F(Builtins, VectorThroughTheCInterface) {
  unsigned h = Alloc(qmVector::classTag);
  // The test fills the object directly, so the reads through the C interface are checked against
  // values that did not pass through it.
  qmVector* v = static_cast<qmVector*>(APIManager::objectForHandle(h));
  v->x = 1.5;
  v->further.assign(5, 2.0);
  EXPECT_EQ(qmGetf(ctx, h, 1), 1.5);
  // Attribute 9 is further[4], the last of the five.
  EXPECT_EQ(qmGetf(ctx, h, 9), 2.0);
  // Method 1 resizes, and its argument is the total number of elements. Asking for 4 drops all
  // further elements and keeps the fixed ones.
  qmSend(ctx, h, 1, "u", 4u);
  EXPECT_FALSE(qmGetError(ctx));
  EXPECT_TRUE(v->further.empty());
  EXPECT_EQ(v->x, 1.5);
  qmSend(ctx, h, 1, "u", 3u);
  EXPECT_EQ(Error(), "vectors must have at least 4 elements");
  qmSend(ctx, h, 1, "u", qmVector::kMaxElements + 1);
  EXPECT_EQ(Error(), "vectors may have at most 1048576 elements");
  // Six elements are 4 fixed and 2 further. The two refused sizes changed nothing, so both further
  // elements are new and start at 0.0.
  qmSend(ctx, h, 1, "u", 6u);
  EXPECT_EQ(v->further, (std::vector<double>{0.0, 0.0}));
}

TEST_F(Builtins, ArrayKeepsExactlyOneRetainPerItem) {
  // Method ids count from 1, and the enumerators must stand in the order of the array's own method
  // ids.
  enum { kCount = 1, kAppend, kInsert, kSetItemAt, kRemove, kRemoveAll, kFirst, kLast, kItemAt };
  unsigned arr = Alloc(qmArray::classTag);
  unsigned p1 = Alloc(Probe::classTag), p2 = Alloc(Probe::classTag), p3 = Alloc(Probe::classTag);
  // Without this retain the Flush below would destroy the array together with its pool reference.
  qmSend(ctx, ctx, QM_CONTEXT_RETAIN, "@", arr);

  qmSend(ctx, arr, kFirst, "");
  EXPECT_EQ(Error(), "qmArray is empty!");
  qmSend(ctx, arr, kLast, "");
  EXPECT_EQ(Error(), "qmArray is empty!");

  qmSend(ctx, arr, kInsert, "u@", 0u, p1);
  qmSend(ctx, arr, kInsert, "u@", 1u, p2);  // at the count: appends
  EXPECT_FALSE(qmGetError(ctx));
  qmSend(ctx, arr, kInsert, "u@", 3u, p3);  // past the count
  EXPECT_EQ(Error(), "qmArray index out of range: 3");
  qmSend(ctx, arr, kAppend, "u", p3);          // "u" is accepted where "@" is expected
  // Storing the same object again must leave its retain count balanced. The pool still holds p1
  // here, so a lost retain would show only after Flush, and a surplus one when p1 is removed and
  // not destroyed.
  qmSend(ctx, arr, kSetItemAt, "u@", 0u, p1);  // the object already there
  qmSend(ctx, arr, kSetItemAt, "u@", 5u, p1);
  EXPECT_EQ(Error(), "qmArray index out of range: 5");
  qmSend(ctx, arr, kCount, "");
  // The two refused calls added nothing: the array holds p1, p2, p3.
  EXPECT_EQ(Integer(), 3u);

  Flush();  // the probes now live only through the array
  EXPECT_EQ(Probe::destroyed, 0);
  qmSend(ctx, arr, kFirst, "");
  EXPECT_EQ(Object(), p1);
  qmSend(ctx, arr, kLast, "");
  EXPECT_EQ(Object(), p3);
  qmSend(ctx, arr, kItemAt, "u", 1u);
  EXPECT_EQ(Object(), p2);
  qmSend(ctx, arr, kItemAt, "u", 3u);
  EXPECT_EQ(Error(), "qmArray index out of range: 3");

  // The array held the last retain on p1, so removing it destroys it. The others move down, p2 to
  // index 0 and p3 to index 1, which puts index 2 out of range.
  qmSend(ctx, arr, kRemove, "u", 0u);
  EXPECT_EQ(Probe::destroyed, 1);
  qmSend(ctx, arr, kRemove, "u", 2u);
  EXPECT_EQ(Error(), "qmArray index out of range: 2");
  qmSend(ctx, arr, kItemAt, "u", 0u);
  EXPECT_EQ(Object(), p2);

  qmSend(ctx, ctx, QM_CONTEXT_RELEASE, "@", arr);  // destroys the array and its items
  EXPECT_EQ(Probe::destroyed, 3);
  EXPECT_EQ(APIManager::objectForHandle(arr), nullptr);
}

TEST_F(Builtins, ArrayRemoveAllReleasesEveryItem) {
  unsigned arr = Alloc(qmArray::classTag);
  qmSend(ctx, ctx, QM_CONTEXT_RETAIN, "@", arr);
  // The ids are those of the enum in the test above: 2 appends, 6 removes all, 1 counts. The inner
  // Alloc finishes, and its handle is read, before the outer send replaces the context's result.
  for (int i = 0; i < 4; ++i) qmSend(ctx, arr, 2, "@", Alloc(Probe::classTag));
  // From here the array's own retains are all that keep the four probes alive.
  Flush();
  qmSend(ctx, arr, 6, "u", 0u);
  EXPECT_EQ(Probe::destroyed, 4);
  qmSend(ctx, arr, 1, "");
  EXPECT_EQ(Integer(), 0u);
  qmSend(ctx, ctx, QM_CONTEXT_RELEASE, "@", arr);
}

TEST_F(Builtins, DictionaryOrdersKeysByteWiseAndBalancesRetains) {
  enum { kKeyCount = 1, kKeyAtIndex, kSetItem, kGetItem, kRemoveItem };
  unsigned dict = Alloc(qmDictionary::classTag);
  unsigned p1 = Alloc(Probe::classTag), p2 = Alloc(Probe::classTag), p3 = Alloc(Probe::classTag);
  // Keeps the dictionary alive across the Flush below.
  qmSend(ctx, ctx, QM_CONTEXT_RETAIN, "@", dict);
  qmSend(ctx, dict, kSetItem, "*@", "a", p1);
  qmSend(ctx, dict, kSetItem, "*@", "B", p2);
  qmSend(ctx, dict, kSetItem, "*@", "c", p3);
  qmSend(ctx, dict, kSetItem, "*@", "c", p3);  // the value it already holds
  Flush();
  EXPECT_EQ(Probe::destroyed, 0);

  qmSend(ctx, dict, kKeyCount, "");
  EXPECT_EQ(Integer(), 3u);
  // Keys were added as a, B, c but come back in byte order: B is 0x42, a is 0x61 and c is 0x63.
  const char* expected[] = {"B", "a", "c"};
  for (unsigned i = 0; i < 3; ++i) {
    qmSend(ctx, dict, kKeyAtIndex, "u", i);
    EXPECT_EQ(Bytes(), expected[i]);
  }
  qmSend(ctx, dict, kKeyAtIndex, "u", 3u);
  EXPECT_EQ(Error(), "qmDictionary index out of range: 3");

  qmSend(ctx, dict, kGetItem, "*", "B");
  EXPECT_EQ(Object(), p2);
  qmSend(ctx, dict, kGetItem, "*", "zz");
  EXPECT_EQ(Error(), "qmDictionary key not found: \"zz\"!");

  // After the Flush only the dictionary held p1, so replacing it destroys it. p2 is now stored
  // under two keys and needs one retain for each.
  qmSend(ctx, dict, kSetItem, "*@", "a", p2);  // replaces p1: released once
  EXPECT_EQ(Probe::destroyed, 1);
  qmSend(ctx, dict, kRemoveItem, "*", "B");  // p2 still held under "a"
  EXPECT_EQ(Probe::destroyed, 1);
  qmSend(ctx, dict, kRemoveItem, "*", "B");
  EXPECT_EQ(Error(), "qmDictionary key not found: \"B\"!");
  // Releases p2, still under "a", and p3, under "c", which with p1 makes three.
  qmSend(ctx, ctx, QM_CONTEXT_RELEASE, "@", dict);
  EXPECT_EQ(Probe::destroyed, 3);
}

TEST_F(Builtins, NumberAndStringRoundTrip) {
  unsigned n = Alloc(qmNumber::classTag);
  // Method 2 stores the number and method 1 returns it.
  qmSend(ctx, n, 2, "f", 2.5);
  qmSend(ctx, n, 1, "");
  EXPECT_EQ(qmGetf(ctx, ctx, QM_ATTR_RESULT), 2.5);

  enum { kGet = 1, kLength, kSet, kClear, kAppend };
  unsigned s = Alloc(qmString::classTag);
  qmSend(ctx, s, kLength, "");
  EXPECT_EQ(Integer(), 0u);
  qmSend(ctx, s, kSet, "*", "abc");
  qmSend(ctx, s, kAppend, "*", "def");
  qmSend(ctx, s, kGet, "");
  EXPECT_EQ(Bytes(), "abcdef");

  // The zero byte is written straight into the object, since a char pointer passed with "*"
  // carries no length. The explicit count of 3 keeps assign from stopping at that byte.
  static_cast<qmString*>(APIManager::objectForHandle(s))->text.assign("a\0b", 3);
  qmSend(ctx, s, kGet, "");
  EXPECT_EQ(Bytes(), std::string("a\0b", 3));
  qmSend(ctx, s, kLength, "");
  EXPECT_EQ(Integer(), 3u);
  qmSend(ctx, s, kClear, "");
  qmSend(ctx, s, kLength, "");
  EXPECT_EQ(Integer(), 0u);
}

// ---- qmCallback ----

struct Seen {
  // Filled in by ShellCallback. Tests assign a fresh Seen() first, so a field the callback never
  // reached keeps its default.
  int calls = 0;
  unsigned context = 0, user = 0, object = 0;
  unsigned keys = 0;
  double v[4] = {};
  double number = 0;
  std::string text;
  // Set by the test, not by the callback: it tells the callback to retain the object it was given.
  bool retain = false;
};
// The callback receives nothing but three unsigned values, so it leaves its findings in a global.
Seen g_seen;

// Plays the outside callee: it works through handles and the C interface alone. The ids are always
// recorded, while the payload is read only when the object is a dictionary.
bool ShellCallback(unsigned context, unsigned user, unsigned object) {
  g_seen.calls++;
  g_seen.context = context;
  g_seen.user = user;
  g_seen.object = object;
  if (qmGetObjectClass(context, object) != qmDictionary::classTag) return true;
  qmSend(context, object, 1, "");
  g_seen.keys = qmGeti(context, context, QM_ATTR_RESULT);
  // Method 4 looks up a key. A missing key sets the error flag, and the matching field then stays
  // at its default.
  qmSend(context, object, 4, "*", "v");
  if (!qmGetError(context)) {
    unsigned vec = qmGeti(context, context, QM_ATTR_RESULT);
    // Vector attributes count from 1, so v[0] is read from attribute 1.
    for (unsigned i = 0; i < 4; ++i) g_seen.v[i] = qmGetf(context, vec, i + 1);
  }
  qmSend(context, object, 4, "*", "n");
  if (!qmGetError(context)) {
    // The object's handle is read from the result before the send runs and puts the number in its
    // place.
    qmSend(context, qmGeti(context, context, QM_ATTR_RESULT), 1, "");
    g_seen.number = qmGetf(context, context, QM_ATTR_RESULT);
  }
  qmSend(context, object, 4, "*", "s");
  if (!qmGetError(context)) {
    qmSend(context, qmGeti(context, context, QM_ATTR_RESULT), 1, "");
    unsigned n = qmGetbsize(context, context, QM_ATTR_RESULT);
    g_seen.text.assign(n, '?');
    qmGetb(context, context, QM_ATTR_RESULT, n, &g_seen.text[0]);
  }
  // Keeps the dictionary alive after the callback returns; the test then has to release it.
  if (g_seen.retain) qmSend(context, context, QM_CONTEXT_RETAIN, "@", object);
  return true;
}

TEST_F(Builtins, CallbackCallsWithHandles) {
  g_seen = Seen();
  qmCallback* cb = mem::pool_new<qmCallback>();
  EXPECT_FALSE(cb->call(C()));  // no function: nothing called
  EXPECT_EQ(g_seen.calls, 0);
  cb->setInfo(&ShellCallback, C(), 77);
  qmClass* probe = qmAPIinstantiateClass(Probe::classTag);
  // Held by the test across the call, so that the handle the callback saw still resolves to the
  // probe afterwards.
  probe->retain();
  EXPECT_TRUE(cb->call(probe));
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.context, ctx);
  EXPECT_EQ(g_seen.user, 77u);
  EXPECT_NE(g_seen.object, 0u);
  EXPECT_EQ(APIManager::objectForHandle(g_seen.object), probe);
  probe->release();
  mem::pool_delete(cb);
}

TEST_F(Builtins, CallbackHandsAnEventPayloadOverAsADictionary) {
  g_seen = Seen();
  qmCallback* cb = mem::pool_new<qmCallback>();
  cb->setInfo(qmCallbackInfo{C(), &ShellCallback, 5});

  CallbackMap empty;
  cb->call(handle::Handle(), empty);  // still called, with an empty dictionary
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.keys, 0u);
  EXPECT_EQ(APIManager::objectForHandle(g_seen.object), nullptr);  // freed afterwards

  CallbackMap data;
  data["v"] = CallbackData(1.0, 2.0, 3.0, 4.0);
  data["n"] = CallbackData(6.5);
  data["s"] = CallbackData("text");
  data["skip"] = CallbackData();
  // From here on the callback retains the dictionary, unlike in the first call, after which its
  // handle no longer resolved.
  g_seen.retain = true;
  cb->call(handle::Handle(), data);
  EXPECT_EQ(g_seen.calls, 2);
  EXPECT_EQ(g_seen.keys, 3u);  // the empty entry is skipped
  EXPECT_EQ(g_seen.v[0], 1.0);
  EXPECT_EQ(g_seen.v[3], 4.0);
  EXPECT_EQ(g_seen.number, 6.5);
  EXPECT_EQ(g_seen.text, "text");
  qmClass* kept = APIManager::objectForHandle(g_seen.object);  // the callee retained it
  ASSERT_NE(kept, nullptr);
  // A count of 1 means the caller has given up its own reference and only the callee's retain is
  // left, so the single release below frees the dictionary.
  EXPECT_EQ(kept->retainCount(), 1);
  qmSend(ctx, ctx, QM_CONTEXT_RELEASE, "@", g_seen.object);
  EXPECT_EQ(APIManager::objectForHandle(g_seen.object), nullptr);
  mem::pool_delete(cb);
}

// ShellCallback sends to the dictionary on this same thread. If the call kept the lock, the first
// of those sends would try to take a lock the thread already holds.
TEST_F(Builtins, CallbackGivesUpTheApiLockItsCallerHolds) {
  g_seen = Seen();
  qmCallback* cb = mem::pool_new<qmCallback>();
  cb->setInfo(&ShellCallback, C(), 3);
  CallbackMap data;
  data["n"] = CallbackData(1.5);
  LockAPI();                         // as a method running under a send holds it
  cb->call(handle::Handle(), data);  // the callee's sends take the lock themselves
  EXPECT_TRUE(HoldsApiLock());       // taken again for the caller
  UnlockAPI();
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.keys, 1u);
  EXPECT_EQ(g_seen.number, 1.5);
  mem::pool_delete(cb);
}

}  // namespace
