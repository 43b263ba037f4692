// The bridge against the real object model: a probe class registered here
// records what each sendable argument list delivers, answers texts of any
// length and hands out objects, so dispatch, strings and reference counts
// are checked through the real qmSend.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/api/context.h"
#include "framework/core/api/context.methods.h"
#include "framework/core/api/registry.h"
#include "framework/core/system/memory.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/shell/qm.api.h"

namespace {

// The tag is known only once SetUp has registered the class, so no probe may be constructed before
// that: the constructor passes the tag on to qmClass.
class qmShellProbe : public qmClass {
 public:
  static unsigned classTag;
  qmShellProbe() : qmClass(classTag) {}
};
unsigned qmShellProbe::classTag = 0;
qmClass* ProbeAlloc() { return mem::pool_new<qmShellProbe>(); }

// What the last recorded call received, decoded by its own type string.
struct Received {
  int calls = 0;
  std::vector<unsigned> words;
  std::vector<double> reals;
  std::vector<std::string> texts;
};
Received g_received;
// Record is not told the form it was called with, so a test sets this before each call; it decides
// which member of each argument slot is read.
std::string g_types;  // the type string of the method being called

bool Record(qmClass*, qmAnyMethod, qmAPIContext*, qmArg* args) {
  ++g_received.calls;
  for (size_t i = 0; i < g_types.size(); ++i) {
    if (g_types[i] == 'u') g_received.words.push_back(args[i].u);
    if (g_types[i] == 'f') g_received.reals.push_back(args[i].f);
    if (g_types[i] == '*') g_received.texts.push_back(args[i].s);
  }
  return true;
}

// The argument is the wanted length. Letters cycle through the alphabet, so position 25 is 'z' and
// 26 is 'a' again, and a lost or shifted piece shows up. The size is passed explicitly, which lets
// length 0 through as a text.
bool AnswerText(qmClass*, qmAnyMethod, qmAPIContext* ctx, qmArg* args) {
  std::string text(args[0].u, ' ');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  return ctx->setStringDataResult(text.data(), static_cast<unsigned>(text.size()));
}

// The autorelease pool is left holding the new object's one reference, so it lives until the next
// flush unless a proxy has taken another.
bool AnswerNewProbe(qmClass*, qmAnyMethod, qmAPIContext* ctx, qmArg*) {
  return ctx->setObjectResult(qmAPIinstantiateClass(qmShellProbe::classTag), true);
}

// `types` has one character per argument, so its length is also the argument count.
void AddMethod(const std::string& name, const std::string& types, qmMethodCallerFn caller, unsigned returns) {
  qmMethodInfo info;
  info.name = name;
  info.caller = caller;
  info.returnType = returns;
  info.argCount = static_cast<unsigned>(types.size());
  std::snprintf(info.types, sizeof info.types, "%s", types.c_str());
  APIManager::registerMethod(qmShellProbe::classTag, name.c_str(), info);
}

// The forms the bridge sends: every list of up to four, and sixteen longer.
std::vector<std::string> SendableForms() {
  std::vector<std::string> forms{""};
  for (size_t from = 0, length = 1; length <= 4; ++length) {
    // forms[from] up to forms[to - 1] are the lists one argument shorter. `to` is fixed beforehand
    // because push_back lengthens the vector inside the loop. Ranges of 1, 3, 9 and 27 entries
    // each yield three times as many, which makes 121 forms with the empty one, before the longer
    // ones are added.
    const size_t to = forms.size();
    for (size_t i = from; i < to; ++i)
      for (char c : std::string("uf*")) forms.push_back(forms[i] + c);
    from = to;
  }
  for (const char* f : {"uuuuu", "uuuff", "uuuu*", "uffff", "fffff", "fffuu", "**uuu", "***uu", "*uuuuu", "uuffff",
                        "uuuuuu", "ffffff", "fffffff", "uuuuuuu", "uffffffff", "uffffff*u"})
    forms.push_back(f);
  return forms;
}
// Length alone does not decide: "ufuuu" is refused although "uuuuu" is sendable, and "fffffffff"
// although the equally long "uffffffff" goes through.
const std::vector<std::string> kUnsendable{"uuuuuuuu", "uuuuuuuuuu", "ufuuu", "fffffffff"};

struct ShellBridge : testing::Test {
  void SetUp() override {
    qmInit();
    // The class must be registered before the QmApi is made, because the api's class map does not
    // pick up later classes until it is rebuilt.
    qmShellProbe::classTag = APIManager::registerClass("qmShellProbe", &ProbeAlloc);
    for (const std::string& f : SendableForms()) AddMethod("f_" + f, f, &Record, qmReturnNone);
    // Registered like the sendable ones, so a call that does not arrive was stopped by the bridge
    // and not by a missing method.
    for (const std::string& f : kUnsendable) AddMethod("f_" + f, f, &Record, qmReturnNone);
    AddMethod("text", "u", &AnswerText, qmReturnString);
    AddMethod("make", "", &AnswerNewProbe, qmReturnObject);
    api = std::make_unique<QmApi>();
  }
  // The count of live handles is itself fetched through the bridge, so it replaces the caller's
  // last result.
  unsigned Live() {
    api->Caller()->Call(api->Context(), QM_CONTEXT_GET_HANDLE_COUNT, {});
    return api->Caller()->GetIntegerResult();
  }
  void Flush() { api->Caller()->Call(api->Context(), QM_CONTEXT_FLUSH_AUTORELEASE_POOL, {}); }
  // Asks the object directly, leaving the caller's result alone. The handle must still resolve.
  int Retains(qmHandle h) { return APIManager::objectForHandle(h)->retainCount(); }
  std::string LastError() {
    return static_cast<qmAPIContext*>(APIManager::objectForHandle(api->Context()))->errorMessage().c_str();
  }
  std::unique_ptr<QmApi> api;
};

// Values that show a slot was read as the right kind: words with the high bit
// set, reals that float rounding changes, texts naming their position.
QmArgs ArgsFor(const std::string& form) {
  QmArgs args;
  for (size_t i = 0; i < form.size(); ++i) {
    if (form[i] == 'u') args.emplace_back(0x80000001u + static_cast<unsigned>(i));
    if (form[i] == 'f') args.emplace_back(0.1 * static_cast<double>(i + 1));
    if (form[i] == '*') args.emplace_back(std::string("text ") + std::to_string(i));
  }
  return args;
}

TEST_F(ShellBridge, EverySendableFormReachesItsMethodWithTheValuesSent) {
  std::unique_ptr<QmComplexObject> probe(api->NewObject("qmShellProbe"));
  ASSERT_NE(probe, nullptr);
  const std::vector<std::string> forms = SendableForms();
  ASSERT_EQ(forms.size(), 1u + 3 + 9 + 27 + 81 + 16);
  for (const std::string& form : forms) {
    SCOPED_TRACE("form \"" + form + "\"");
    g_types = form;
    g_received = Received{};
    // Null is also what a failed call returns, so the error code and the call count below tell the
    // two apart.
    EXPECT_EQ(probe->Call("f_" + form, ArgsFor(form)), nullptr);  // no result
    EXPECT_EQ(qmGetError(api->Context()), 0) << LastError();
    ASSERT_EQ(g_received.calls, 1);
    Received want;
    for (size_t i = 0; i < form.size(); ++i) {
      if (form[i] == 'u') want.words.push_back(0x80000001u + static_cast<unsigned>(i));
      // The expected real takes the same trip through float: 0.1 arrives as the double nearest to
      // float 0.1, not as 0.1 itself.
      if (form[i] == 'f') want.reals.push_back(static_cast<double>(static_cast<float>(0.1 * static_cast<double>(i + 1))));
      if (form[i] == '*') want.texts.push_back("text " + std::to_string(i));
    }
    EXPECT_EQ(g_received.words, want.words);
    EXPECT_EQ(g_received.reals, want.reals);
    EXPECT_EQ(g_received.texts, want.texts);
  }
}

TEST_F(ShellBridge, ListsOutsideTheTableSendNothingFailAndNameTheirTypes) {
  std::unique_ptr<QmComplexObject> probe(api->NewObject("qmShellProbe"));
  filetest::CaptureLog();
  for (const std::string& form : kUnsendable) {
    SCOPED_TRACE("form \"" + form + "\"");
    g_types = form;
    g_received = Received{};
    filetest::Logged().clear();
    // Tried twice, by method number through the caller and by name through the proxy; each refusal
    // must log the type string once.
    EXPECT_NE(api->Caller()->Call(probe->GetObjectID(), 1, ArgsFor(form)), 0);
    EXPECT_EQ(probe->Call("f_" + form, ArgsFor(form)), nullptr);
    EXPECT_EQ(g_received.calls, 0);
    int naming = 0;
    // The quotes are part of the search, so "uuuuuuuu" is not found inside the longer
    // "uuuuuuuuuu".
    for (const filetest::LogLine& line : filetest::Logged())
      if (line.msg.find("\"" + form + "\"") != std::string::npos) ++naming;
    EXPECT_EQ(naming, 2);  // once per call
  }
}

TEST_F(ShellBridge, TextResultsComeBackWholeAndUnknownNamesFail) {
  std::unique_ptr<QmComplexObject> probe(api->NewObject("qmShellProbe"));
  for (unsigned length : {0u, 1u, 1023u, 1024u, 100000u}) {
    SCOPED_TRACE(length);
    // Even length 0 must give a result object holding an empty text, not null.
    std::unique_ptr<QmObject> result(probe->Call("text", {QmSimpleObject(length)}));
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetType(), QM_OBJ_TYPE_SIMPLE);
    const std::string text = static_cast<QmSimpleObject*>(result.get())->GetString();
    ASSERT_EQ(text.size(), length);
    for (size_t i = 0; i < text.size(); ++i) ASSERT_EQ(text[i], 'a' + i % 26) << i;
  }
  EXPECT_EQ(probe->Call("noSuchMethod"), nullptr);
  EXPECT_EQ(LastError(), "Method id is not valid");
}

// Each failing call reports failure and leaves no result to read, even right
// after a call that gave an object; the next good call reports success.
TEST_F(ShellBridge, FailedCallsReportFailureAndLeaveNoResult) {
  std::unique_ptr<QmComplexObject> probe(api->NewObject("qmShellProbe"));
  QmEngineCaller& caller = *api->Caller();
  const struct {
    const char* what;
    qmHandle handle;
    std::string method;
    QmArgs args;
    const char* error;
  } failures[] = {
      {"unknown name", probe->GetObjectID(), "noSuchMethod", {}, "Method id is not valid"},
      {"wrong argument type", probe->GetObjectID(), "text", {QmSimpleObject(2.5)}, "Incompatible method signature"},
      {"object that does not resolve", 999, "text", {QmSimpleObject(1u)}, "Invalid object handle"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.what);
    // Leaves an object as the last result, so a failing call that did not clear it would be caught
    // by the type check below.
    ASSERT_TRUE(probe->Send("make"));  // the object stays on the pool till the flush
    ASSERT_EQ(caller.GetResultType(), QM_RESULT_OBJECT);
    // The proxy can only send to its own handle; the handle that does not resolve goes straight to
    // the caller with a method number.
    if (f.handle == probe->GetObjectID()) {
      EXPECT_FALSE(probe->Send(f.method, f.args));
      EXPECT_EQ(probe->Call(f.method, f.args), nullptr);
    } else {
      EXPECT_NE(caller.Call(f.handle, 1, f.args), 0);
    }
    EXPECT_EQ(caller.GetResultType(), QM_RESULT_NONE);
    // rfind from position 0 tests for a prefix, so the message may go on after the expected words.
    EXPECT_EQ(LastError().rfind(f.error, 0), 0u) << LastError();
    EXPECT_TRUE(probe->Send("text", {QmSimpleObject(1u)}));
    EXPECT_EQ(caller.GetResultType(), QM_RESULT_STRING);
  }
  Flush();
}

TEST_F(ShellBridge, ProxiesKeepTheirReferencesBalanced) {
  // Empties the pool first, so that objects left from earlier calls cannot vanish midway and upset
  // the counts.
  Flush();
  const unsigned before = Live();

  // Made by name: survives the pool's flush, and deleting it frees the handle.
  QmComplexObject* made = api->NewObject("qmShellProbe");
  const qmHandle h = made->GetObjectID();
  Flush();
  ASSERT_NE(APIManager::objectForHandle(h), nullptr);
  EXPECT_EQ(Retains(h), 1);
  delete made;
  EXPECT_EQ(Live(), before);

  // An object result: its proxy holds one reference beside the pool's.
  std::unique_ptr<QmComplexObject> probe(api->NewObject("qmShellProbe"));
  const unsigned withProbe = Live();
  QmObject* result = probe->Call("make");
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->GetType(), QM_OBJ_TYPE_COMPLEX);
  auto* object = static_cast<QmComplexObject*>(result);
  EXPECT_EQ(object->GetClassName(), "qmShellProbe");
  // One reference is the proxy's and one the pool's. The delete and the flush below each give one
  // back, and only then does the handle count return to withProbe.
  EXPECT_EQ(Retains(object->GetObjectID()), 2);
  delete result;
  Flush();
  EXPECT_EQ(Live(), withProbe);

  // Wrapped: owned gives its reference back, unowned leaves one behind.
  const qmHandle p = probe->GetObjectID();
  // Wrapping adds a reference. Deleting an owned wrapper takes it away again, 1 to 2 to 1;
  // deleting an unowned one does not, so the count stays at 2.
  delete api->WrapObjectID(p, true);
  EXPECT_EQ(Retains(p), 1);
  delete api->WrapObjectID(p, false);
  EXPECT_EQ(Retains(p), 2);
}

TEST_F(ShellBridge, ClassMapSkipsIdZeroAndLearnsLateClassesOnRebuild) {
  for (const auto& [name, id] : api->ClassIds()) EXPECT_NE(id, 0u) << name;
  EXPECT_EQ(api->ClassIds().count(APIManager::classInfo(0)->name.c_str()), 0u);
  EXPECT_EQ(api->ClassIds().at("qmShellProbe"), qmShellProbe::classTag);

  const unsigned late = APIManager::registerClass("qmShellLate", &ProbeAlloc);
  // The class exists in the object model by now, but NewObject does not find it until the map is
  // rebuilt.
  EXPECT_EQ(api->NewObject("qmShellLate"), nullptr);
  api->RebuildClassList();
  std::unique_ptr<QmComplexObject> object(api->NewObject("qmShellLate"));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetClassID(), late);
}

}  // namespace
