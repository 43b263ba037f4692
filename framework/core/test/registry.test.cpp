// The registry: method ids, signature texts, argument checking and dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/core/api/builtins.h"
#include "framework/core/system/event.h"
#include "framework/core/test/test.classes.h"

namespace {

// These ids are the positions the methods get in the class's table, so they must follow the order
// in which RegisterTestClasses registers them. They start at 1 because entry 0 is the "invalid"
// placeholder.
enum { kTakeObject = 1, kTakeTwo = 2, kMixed = 3, kTakePointer = 4, kReenter = 5, kTakeFloat = 6 };

std::vector<std::string> g_errors;
void CollectErrors(handle::Handle, CallbackMap& payload) { g_errors.push_back(payload["msg"].text()); }

struct Fixture : testing::Test {
  void SetUp() override {
    APIManager::apiInit();
    RegisterTestClasses();
    ctx = static_cast<qmAPIContext*>(qmAPIContext_alloc());
    ctx->retain();
    thing = static_cast<qmTestThing*>(qmAPIinstantiateClass(qmTestThing::classTag));
    // A new object holds no reference yet. The one taken here keeps it alive during the test, and
    // the release in TearDown gives it back.
    thing->retain();
    other = static_cast<qmTestThing*>(qmAPIinstantiateClass(qmTestThing::classTag));
    other->retain();
  }
  void TearDown() override {
    thing->release();
    other->release();
    ctx->release();
  }
  // Sends with one unsigned per code, as a C caller would for "u" and "@".
  bool Send(unsigned method, const char* sig, std::vector<unsigned> words) {
    // The block is zeroed and has full size, so a code without a word reads 0. `words` may hold at
    // most kMaxArgs entries. Failure is read from the context, because that is where send reports
    // it.
    qmArg block[kMaxArgs] = {};
    for (size_t i = 0; i < words.size(); ++i) block[i].u = words[i];
    thing->send(ctx, method, sig, block);
    return !ctx->hasError();
  }
  qmAPIContext* ctx = nullptr;
  qmTestThing* thing = nullptr;
  qmTestThing* other = nullptr;
};

struct SignatureCase {
  const char* name;
  unsigned method;
  const char* sig;
  int object;         // second word: 0 null, 1 a live object, 2 a released one, 3 past the end
  const char* error;  // null: the call runs
};

// A "@" parameter also takes the code u, as both carry a handle, but a u parameter does not take
// "@". Codes after the last parameter are ignored, while missing ones are an error.
const SignatureCase kSignatureCases[] = {
    {"handle passed as u", kTakeObject, "uu", 1, nullptr},
    {"handle passed as @", kTakeObject, "u@", 1, nullptr},
    {"float for a handle", kTakeObject, "uf", 1, "Incompatible method signature: takeObject expects u@, got uf"},
    {"too few codes", kTakeTwo, "u", 1, "Incompatible method signature: takeTwo expects uu, got u"},
    {"extra codes ignored", kTakeTwo, "uuu", 1, nullptr},
    {"@ where u expected", kTakeTwo, "u@", 1, "Incompatible method signature: takeTwo expects uu, got u@"},
    {"handle 0 is the null object", kTakeObject, "u@", 0, nullptr},
    {"released object", kTakeObject, "u@", 2,
     "Invalid qmHandle trying to convert function arguments. (Object has been deleted)"},
    {"past the end", kTakeObject, "u@", 3,
     "Invalid qmHandle trying to convert function arguments. (Handle out of range)"},
};

TEST_F(Fixture, SignatureChecksAndHandleConversion) {
  for (const SignatureCase& c : kSignatureCases) {
    SCOPED_TRACE(c.name);
    unsigned word = 0;
    if (c.object == 1) word = other->getHandle();
    if (c.object == 2) {
      qmTestThing* gone = static_cast<qmTestThing*>(qmAPIinstantiateClass(qmTestThing::classTag));
      gone->retain();
      // The handle is read while the object is alive; the release below drops its only reference
      // and leaves the handle stale.
      word = gone->getHandle();
      gone->release();
    }
    if (c.object == 3) word = APIManager::handleTableSize();
    // Cleared so that the object left by an earlier case cannot pass for the one this call
    // received.
    thing->lastObject = nullptr;
    bool ok = Send(c.method, c.sig, {7, word});
    if (!c.error) {
      EXPECT_TRUE(ok) << ctx->errorMessage();
      if (c.method == kTakeObject) {
        EXPECT_EQ(thing->lastObject, c.object == 0 ? APIManager::nullObject() : other);
      }
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(ctx->errorMessage(), c.error);
    }
  }
}

TEST_F(Fixture, SendRejectsBadMethodAndClass) {
  // Entry 0 exists but is the placeholder, so it must be refused just like 99, which lies past the
  // end of the table.
  EXPECT_FALSE(Send(0, "", {}));
  EXPECT_EQ(ctx->errorMessage(), "Method id is not valid");
  EXPECT_FALSE(Send(99, "", {}));
  EXPECT_EQ(ctx->errorMessage(), "Method id is not valid");

  // A class registered after every method table, with none of its own.
  unsigned bare =
      APIManager::registerClass("qmBare", [] { return mem::pool_new<qmClass>(APIManager::classCount() - 1); });
  // The factory cannot use `bare`, which is set only when registerClass returns, so it takes
  // classCount() - 1 as the tag. That is right only as long as no other class is registered before
  // this call.
  qmClass* b = qmAPIinstantiateClass(bare);
  qmArg block[kMaxArgs] = {};
  b->send(ctx, 1, "", block);
  EXPECT_EQ(ctx->errorMessage(), "Class has no registered methods");
  // The object was never retained, so no release will destroy it; it goes back to the pool it was
  // made from.
  mem::pool_delete(b);

  // Send counts both on the context and process-wide.
  unsigned before = systemSendCount;
  unsigned ctxBefore = ctx->sendCount();
  Send(kTakeTwo, "uu", {1, 2});
  EXPECT_EQ(systemSendCount, before + 1);
  EXPECT_EQ(ctx->sendCount(), ctxBefore + 1);
}

TEST_F(Fixture, FloatParameterIsReadFromTheDouble) {
  qmArg block[kMaxArgs] = {};
  // 0.25 is exact both as float and as double, so the comparison can ask for equality.
  block[0].f = 0.25;
  thing->send(ctx, kTakeFloat, "f", block);
  EXPECT_FALSE(ctx->hasError());
  EXPECT_EQ(thing->lastF, 0.25);
}

TEST(Registry, SignatureTextsAndPlaceholder) {
  APIManager::apiInit();
  RegisterTestClasses();
  const qm::vector<qmMethodInfo>* ctxTable = APIManager::methodTable(qmAPIContext::classTag);
  ASSERT_NE(ctxTable, nullptr);
  // The count includes the placeholder, so there are 22 real methods. The index is the method id:
  // an entry inserted in the middle would shift the ids of all those after it.
  ASSERT_EQ(ctxTable->size(), 23u);
  EXPECT_EQ((*ctxTable)[0].name, "invalid");
  EXPECT_EQ((*ctxTable)[0].Signature(), ":");
  EXPECT_EQ((*ctxTable)[3].Signature(), "u:u;class_id");
  EXPECT_EQ((*ctxTable)[8].Signature(), ":");
  EXPECT_EQ((*ctxTable)[20].Signature(), ":u**;severity,source,msg");
  const qm::vector<qmMethodInfo>* table = APIManager::methodTable(qmTestThing::classTag);
  // The text is the return code, a colon, the parameter codes, then a semicolon and the argument
  // names: f is returned, and the four codes uf*@ go with four names. With no return value and no
  // parameters only the colon is left.
  EXPECT_EQ((*table)[kMixed].Signature(), "f:uf*@;u,f,text,object");
  EXPECT_EQ((*table)[kMixed].methodId, static_cast<unsigned>(kMixed));
}

TEST(Registry, FirstMethodOfAClassWithAnEmptyTableGetsIdOne) {
  APIManager::apiInit();
  // Registering for class 40 creates empty intermediate tables; class 30 is
  // one of them when it registers its first method later.
  unsigned firstNew = APIManager::methodTableCount();
  ASSERT_LT(firstNew, 30u);
  APIManager::registerMethod(40, "a", qmMethodInfo(&qmTestThing::reenter, qmReturnNone, "a", nullptr, ""));
  APIManager::registerMethod(30, "b", qmMethodInfo(&qmTestThing::reenter, qmReturnNone, "b", nullptr, ""));
  // Table 30 exists by now but is empty, so the placeholder must still go in first. Without it "b"
  // would get id 0, which send rejects.
  EXPECT_EQ((*APIManager::methodTable(30))[1].name, "b");
  EXPECT_EQ((*APIManager::methodTable(30))[0].name, "invalid");
  EXPECT_EQ((*APIManager::methodTable(40))[1].name, "a");
}

TEST(Registry, BaseMethodsAreCopiedWithNewIds) {
  APIManager::apiInit();
  unsigned base = RegisterTestClasses();
  unsigned derived = APIManager::registerClass("qmDerivedThing", nullptr);
  APIManager::registerMethod(derived, "own", qmMethodInfo(&qmTestThing::reenter, qmReturnNone, "own", nullptr, ""));
  APIManager::registerBaseMethods(derived, base);
  const qm::vector<qmMethodInfo>& table = *APIManager::methodTable(derived);
  // The placeholder, "own" and the six base methods make 8. The base's placeholder is not copied,
  // and each base id moves up by one, takeObject from 1 to 2 and takeFloat from 6 to 7, so ids of
  // the base class do not fit the derived one.
  ASSERT_EQ(table.size(), 8u);
  EXPECT_EQ(table[2].name, "takeObject");
  EXPECT_EQ(table[2].methodId, 2u);
  EXPECT_EQ(table[7].name, "takeFloat");
}

TEST(Registry, ArgsSplitsAtCommasAndBlanks) {
  const char* const* names = qmARGS("  a, b ,c");
  ASSERT_NE(names[0], nullptr);
  EXPECT_STREQ(names[0], "a");
  EXPECT_STREQ(names[1], "b");
  EXPECT_STREQ(names[2], "c");
  EXPECT_EQ(names[3], nullptr);
  EXPECT_EQ(qmARGS("")[0], nullptr);
}

TEST(Registry, ArgsOverflowKeepsCompleteNames) {
  g_errors.clear();
  global::event_mgr->Subscribe("Debug.Log", Callback(&CollectErrors, handle::Handle()), 0);
  std::string text;
  for (int i = 0; i < 200; ++i) text += "name" + std::to_string(i) + ",";  // > 1024 bytes of names
  const char* const* names = qmARGS(text.c_str());
  int n = 0;
  while (names[n]) {
    // A name cut off at the end of the buffer, such as "name14" in place of "name141", would fail
    // here.
    EXPECT_EQ(std::string(names[n]), "name" + std::to_string(n));
    ++n;
  }
  // The bounds are loose, so the test does not depend on the exact buffer size: the first 100
  // names take 690 bytes with one separator each, all 200 take 1490.
  EXPECT_GT(n, 100);
  EXPECT_LT(n, 200);
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0], "Buffer overflow in qmARGS() while parsing \"" + text + "\"!\n");
}

TEST(Registry, ShortArgumentNameListIsLoggedAndKept) {
  APIManager::apiInit();
  g_errors.clear();
  global::event_mgr->Subscribe("Debug.Log", Callback(&CollectErrors, handle::Handle()), 0);
  static const char* const kOne[] = {"only", nullptr};
  qmMethodInfo info(&qmTestThing::takeTwo, 0, "takeTwo", kOne, "");
  // The name list stays as short as it was given, while argCount and types come from the
  // parameters of takeTwo itself.
  EXPECT_EQ(info.argNames.size(), 1u);
  EXPECT_EQ(info.argCount, 2u);
  EXPECT_STREQ(info.types, "uu");
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0], "Verbose argument list does not match method signature when registering method takeTwo");
}

}  // namespace
