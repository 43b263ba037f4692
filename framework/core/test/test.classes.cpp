/*
 * Gives the object-model tests a class whose methods store their arguments in public fields and
 * return true or the outcome of setting a result. RegisterTestClasses registers it with its pool
 * allocator and hands back the class tag, and InitializeClass binds the methods to names, return
 * kinds and argument names. The tag and the count of destroyed objects are static, so they are
 * shared by all instances and carry over from one test to the next.
 */
#include "framework/core/test/test.classes.h"

#include "framework/core/api/api.lock.h"
#include "framework/core/api/context.methods.h"
#include "framework/core/api/pointer.registry.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/system/memory.h"

unsigned qmTestThing::classTag = 0;
int qmTestThing::destroyed = 0;

bool qmTestThing::takeObject(qmAPIContext*, unsigned n, qmClass* object) {
  lastU = n;
  lastObject = object;
  return true;
}

// One field shows that both arguments arrived: 2 and 3 leave 5. The sum can't tell their order.
bool qmTestThing::takeTwo(qmAPIContext*, unsigned a, unsigned b) {
  lastU = a + b;
  return true;
}

bool qmTestThing::mixed(qmAPIContext* ctx, unsigned u, double f, const char* text, qmClass* object) {
  lastU = u;
  lastF = f;
  lastText = text;
  lastObject = object;
  // The doubled value tells the result apart from the argument: 1.5 comes back as 3.
  return ctx->setFloatingResult(f * 2);
}

bool qmTestThing::takePointer(qmAPIContext*, unsigned token) {
  lastPointer = core::PointerRegistry::Resolve(token);
  return true;
}

bool qmTestThing::takeFloat(qmAPIContext*, float f) {
  lastF = f;
  return true;
}

bool qmTestThing::reenter(qmAPIContext* ctx) {
  // Code that calls back into the C interface gives the API lock up first.
  unsigned count;
  {
    // The inner block bounds the unlocked stretch, so the count leaves it in a local and the field
    // is written after it.
    AutoApiUnlock unlock;
    qmHandle h = ctx->getHandle();
    qmSend(h, h, QM_CONTEXT_GET_NUMBER_OF_CLASSES, "");
    count = qmGeti(h, h, QM_ATTR_RESULT);
  }
  reenteredClassCount = count;
  return true;
}

void qmTestThing::InitializeClass() {
  static const char* const kTwo[] = {"n", "object", nullptr};
  QM_METHOD(qmTestThing, takeObject, qmReturnNone, kTwo, "");
  QM_METHOD(qmTestThing, takeTwo, qmReturnNone, nullptr, "");
  QM_METHOD(qmTestThing, mixed, qmReturnFloat, qmARGS("u, f, text, object"), "");
  QM_METHOD(qmTestThing, takePointer, qmReturnNone, nullptr, "");
  QM_METHOD(qmTestThing, reenter, qmReturnNone, nullptr, "");
  QM_METHOD(qmTestThing, takeFloat, qmReturnNone, nullptr, "");
}

namespace {
qmClass* qmTestThing_alloc() { return mem::pool_new<qmTestThing>(); }
}  // namespace

unsigned RegisterTestClasses() {
  qmRegisterClass<qmTestThing>("qmTestThing", &qmTestThing_alloc);
  return qmTestThing::classTag;
}
