// The exported entries of the object model.
#include <limits>

#include "framework/core/api/api.lock.h"
#include "framework/core/api/context.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/system/frame.wake.h"
#include "framework/core/system/memory.h"
#include "framework/core/system/thread.h"

namespace {

core::Mutex& ApiMutex() {
  static core::Mutex* m = new core::Mutex(4096);  // lives to process end
  return *m;
}

qmAPIContext* ContextFor(qmHandle handle) {
  return dynamic_cast<qmAPIContext*>(APIManager::objectForHandle(handle));
}

// The object a handle stands for, or null with "Invalid object handle" on ctx.
qmClass* ObjectFor(qmAPIContext* ctx, qmHandle handle) {
  qmClass* object = APIManager::objectForHandle(handle);
  if (!object) ctx->setError("Invalid object handle");
  return object;
}

// Under the API lock: resolves the context (a bad one is ignored silently) and
// the object (a bad one sets "Invalid object handle"), then calls `call`.
// Returns `none` when either does not resolve.
template <typename R, typename F>
R OnObject(qmHandle context, qmHandle object, R none, F call) {
  AutoApiLock lock;
  qmAPIContext* ctx = ContextFor(context);
  if (!ctx) return none;
  qmClass* obj = ObjectFor(ctx, object);
  return obj ? call(ctx, obj) : none;
}

thread_local bool t_holds_api_lock = false;

// Packs one 8-byte slot per type code, read with the caller's own types; an
// unknown code ends the list (dispatch then reports the mismatch). Returns
// the signature to dispatch with.
const char* PackArgs(const char* signature, va_list args, qmArg* block) {
  const char* sig = signature ? signature : "";
  for (unsigned i = 0; i < kMaxArgs && sig[i]; ++i) {
    char code = sig[i];
    if (code == 'u' || code == '@') {
      block[i].u = va_arg(args, unsigned);
    } else if (code == 'f') {
      block[i].f = va_arg(args, double);
    } else if (code == '*') {
      block[i].s = va_arg(args, const char*);
    } else {
      break;
    }
  }
  return sig;
}

}  // namespace

void LockAPI() {
  ApiMutex().Acquire();
  t_holds_api_lock = true;
}
void UnlockAPI() {
  t_holds_api_lock = false;
  ApiMutex().Release();
  core::RaiseFrameWakeForOtherThreads();
}
bool HoldsApiLock() { return t_holds_api_lock; }

extern "C" {

int qmInit(void) {
  AutoApiLock lock;
  return APIManager::apiInit() ? 1 : 0;
}

qmHandle qmCreateContext(void) {
  {
    AutoApiLock lock;
    APIManager::apiInit();
  }
  AutoApiLock lock;
  qmAPIContext* ctx = mem::pool_new<qmAPIContext>();
  ctx->retain();
  unsigned h = ctx->getHandle();
  if (h == 0) {
    ctx->release();
    return 0;
  }
  return h;
}

unsigned qmGeti(qmHandle context, qmHandle object, unsigned attribute) {
  return OnObject(context, object, 0u, [&](qmAPIContext* ctx, qmClass* obj) { return obj->geti(ctx, attribute); });
}

double qmGetf(qmHandle context, qmHandle object, unsigned attribute) {
  return OnObject(context, object, 0.0, [&](qmAPIContext* ctx, qmClass* obj) { return obj->getf(ctx, attribute); });
}

unsigned qmGetbsize(qmHandle context, qmHandle object, unsigned attribute) {
  return OnObject(context, object, 0u,
                  [&](qmAPIContext* ctx, qmClass* obj) { return obj->getbsize(ctx, attribute); });
}

void qmGetb(qmHandle context, qmHandle object, unsigned attribute, unsigned size, void* buffer) {
  OnObject(context, object, false,
           [&](qmAPIContext* ctx, qmClass* obj) { return obj->getb(ctx, attribute, size, buffer); });
}

void qmSendVa(qmHandle context, qmHandle object, unsigned method, const char* signature, va_list args) {
  qmArg block[kMaxArgs] = {};
  const char* sig = PackArgs(signature, args, block);
  OnObject(context, object, false,
           [&](qmAPIContext* ctx, qmClass* obj) { return obj->send(ctx, method, sig, block); });
}

void qmSend(qmHandle context, qmHandle object, unsigned method, const char* signature, ...) {
  va_list args;
  va_start(args, signature);
  qmSendVa(context, object, method, signature, args);
  va_end(args);
}

int qmSendResult(qmHandle context, qmHandle object, unsigned method, const char* signature, ...) {
  qmArg block[kMaxArgs] = {};
  va_list args;
  va_start(args, signature);
  const char* sig = PackArgs(signature, args, block);
  va_end(args);
  AutoApiLock lock;
  qmAPIContext* ctx = ContextFor(context);
  if (!ctx) return QM_RESULT_NONE;  // as qmGetError and qmGetResultType read a context that is none
  if (qmClass* obj = ObjectFor(ctx, object)) obj->send(ctx, method, sig, block);
  return ctx->hasError() ? -1 : static_cast<int>(ctx->getResultType());
}

unsigned qmGetObjectClass(qmHandle context, qmHandle object) {
  return OnObject(context, object, 0u, [](qmAPIContext*, qmClass* obj) { return obj->classId(); });
}

int qmGetError(qmHandle context) {
  AutoApiLock lock;
  qmAPIContext* ctx = ContextFor(context);
  return ctx && ctx->hasError() ? 1 : 0;
}

int qmGetResultType(qmHandle context) {
  AutoApiLock lock;
  qmAPIContext* ctx = ContextFor(context);
  return ctx ? static_cast<int>(ctx->getResultType()) : 0;
}

}  // extern "C"
