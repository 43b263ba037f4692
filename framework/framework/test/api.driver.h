/*
 * Lets tests call scriptable classes by name and read back results and errors. Make finds a class
 * id and allocates an object, Call finds the method id and sends the arguments, and the readers
 * then fetch the result from the context. Lookups and calls share that one context, so a result
 * must be read before the next send replaces it.
 */
#pragma once
// Drives the framework's scriptable classes through the exported C
// interface, as the shell does: class and method ids are looked up by name.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "framework/core/api/context.h"
#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/api/qmclass.h"
#include "framework/framework/framework.capi.h"

namespace apitest {

// Keeps the class id beside the handle because Call looks methods up by class. A handle of 0 means
// that no object was made.
struct Object {
  qmHandle handle = 0;
  unsigned cls = 0;
};

class Api {
 public:
  // Starts the core and the framework component once per process.
  Api() {
    static bool started = [] {
      qmInit();
      qmInitCore();
      qmInitFramework();
      return true;
    }();
    (void)started;
    ctx = qmCreateContext();
  }

  unsigned ClassId(const char* name) {
    qmSend(ctx, ctx, QM_CONTEXT_GET_NUMBER_OF_CLASSES, "");
    unsigned n = Integer();
    // Ids run from 1 to n - 1, so a count of 4 tries 1, 2 and 3; 0 is left to mean not found.
    for (unsigned c = 1; c < n; ++c) {
      qmSend(ctx, ctx, QM_CONTEXT_GET_CLASS_NAME, "u", c);
      if (String() == name) return c;
    }
    ADD_FAILURE() << "no class " << name;
    return 0;
  }

  unsigned MethodId(unsigned cls, const char* name) {
    qmSend(ctx, ctx, QM_CONTEXT_GET_NUMBER_OF_METHODS, "u", cls);
    unsigned n = Integer();
    for (unsigned m = 1; m < n; ++m) {
      qmSend(ctx, ctx, QM_CONTEXT_GET_METHOD_NAME, "uu", cls, m);
      if (String() == name) return m;
    }
    ADD_FAILURE() << "no method " << name;
    return 0;
  }

  Object Make(const char* class_name) {
    Object o;
    o.cls = ClassId(class_name);
    qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", o.cls);
    o.handle = ObjectResult();
    return o;
  }

  // True when the call succeeded.
  bool Call(const Object& o, const char* method, const char* signature, ...) {
    va_list args;
    va_start(args, signature);
    // The method lookup sends on this context too, but as an argument it finishes before the real
    // call, so the result left behind is the call's own.
    qmSendVa(ctx, o.handle, MethodId(o.cls, method), signature, args);
    va_end(args);
    return !qmGetError(ctx);
  }

  std::string String() {
    unsigned size = qmGetbsize(ctx, ctx, QM_ATTR_RESULT);
    std::string s(size, '\0');
    if (size) qmGetb(ctx, ctx, QM_ATTR_RESULT, size, &s[0]);
    return s;
  }
  // The last call's error text ("" when it succeeded).
  std::string Error() {
    auto* c = static_cast<qmAPIContext*>(APIManager::objectForHandle(ctx));
    return c->hasError() ? std::string(c->errorMessage().c_str()) : std::string();
  }
  bool Failed() { return qmGetError(ctx) != 0; }
  template <typename T>
  T* Native(qmHandle handle) {
    // The cast is unchecked: T must match the object's real class.
    return static_cast<T*>(APIManager::objectForHandle(handle));
  }
  unsigned Integer() { return qmGeti(ctx, ctx, QM_ATTR_RESULT); }
  double Floating() { return qmGetf(ctx, ctx, QM_ATTR_RESULT); }
  int ResultType() { return qmGetResultType(ctx); }
  // A result of another type gives 0, which is how Make reports a failed allocation.
  qmHandle ObjectResult() { return qmGetResultType(ctx) == QM_RESULT_OBJECT ? qmGeti(ctx, ctx, QM_ATTR_RESULT) : 0; }

  qmHandle ctx = 0;
};

}  // namespace apitest
