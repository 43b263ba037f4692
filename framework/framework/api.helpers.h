#pragma once
// Small pieces the framework's scriptable classes share.
#include "framework/core/api/builtins.h"
#include "framework/core/api/context.h"
#include "framework/core/api/registry.h"

namespace framework {

// A new qmVector as the call's object result (the context releases it).
inline bool VectorResult(qmAPIContext* ctx, double x, double y, double z, double w) {
  qmVector* v = static_cast<qmVector*>(qmAPIinstantiateClass(qmVector::classTag));
  if (!v) return ctx->setError("Out of memory");
  v->x = x;
  v->y = y;
  v->z = z;
  v->w = w;
  return ctx->setObjectResult(v, true);
}

// The event handler of a script's subscription: `user` holds the qmCallback,
// which lives to the process end.
inline void CallScriptCallback(handle::Handle user, CallbackMap& payload) {
  static_cast<qmCallback*>(user.ptr)->call(handle::Handle(), payload);
}

}  // namespace framework
