/*
 * Keeps the outcome of a caller's latest send and answers questions about the registered classes.
 * beginSend wipes the error and the result type, a method then stores its value through one of the
 * setters, and m_resultType tells which stored field is current. Results are read back through the
 * typed getters or by attribute number, and a type mismatch raises an error instead of handing out
 * a stale field. The reflective methods look up APIManager's tables and store what they find as a
 * result on ctx. InitializeClass registers the methods in a fixed order, which callers rely on.
 */
#include "framework/core/api/context.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "framework/core/debug/log.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/system/memory.h"
#include "framework/core/system/thread.h"

unsigned qmAPIContext::classTag = 1;

namespace {
// Returned by failed float reads. NaN compares unequal even to itself, so test for it with isnan
// or look at the error flag.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// The thread is recorded once, at construction, and stays the same when another thread uses the
// context later.
qmAPIContext::qmAPIContext() : qmClass(classTag), m_creatingThread(core::Thread::GetCurrentThread()) {}

// Takes no retain itself; qmCreateContext, which also builds its context from the pool, adds its
// own.
qmClass* qmAPIContext_alloc() { return mem::pool_new<qmAPIContext>(); }

// Leaves the result type and the stored values alone. A null message still raises the flag, with
// no text.
bool qmAPIContext::setError(const char* message) {
  m_error = true;
  m_errorMessage = message ? message : "";
  return false;
}

// Touches only the error, so an attribute read can start with a clean flag and still find the
// result of the last send.
void qmAPIContext::clearError() {
  m_error = false;
  m_errorMessage.clear();
}

// The stored values are not wiped. Resetting the type to 0 is enough, because the getters check it
// before they return a field.
void qmAPIContext::beginSend() {
  clearError();
  m_resultType = 0;
  ++m_sendCount;
}

// Copies up to the first NUL, so the caller's buffer may go away afterwards. Bytes that may
// contain NULs need setStringDataResult.
bool qmAPIContext::setStringResult(const char* text) {
  if (!text) text = "";
  m_stringResult.assign(text, text + std::strlen(text));
  m_resultType = qmReturnString;
  return true;
}

bool qmAPIContext::setStringDataResult(const void* bytes, unsigned length) {
  const char* b = static_cast<const char*>(bytes);
  if (b) {
    m_stringResult.assign(b, b + length);
  } else {
    // A null pointer gives an empty string result whatever the length says; pointer arithmetic on
    // null is avoided.
    m_stringResult.clear();
  }
  m_resultType = qmReturnString;
  return true;
}

bool qmAPIContext::setFloatingResult(double value) {
  m_floatResult = value;
  m_resultType = qmReturnFloat;
  return true;
}

bool qmAPIContext::setIntegerResult(unsigned value) {
  m_intResult = value;
  m_resultType = qmReturnInteger;
  return true;
}

// Stores the object's handle, not a pointer, and adds no retain for the result itself. With
// autorelease set, the caller gives up its reference on both paths: to the pool on success, by a
// direct release on failure.
bool qmAPIContext::setObjectResult(qmClass* object, bool autorelease) {
  unsigned h = object->getHandle();
  if (h == 0) {
    setError("Unable to alloc space for the object handle");
    // No pool will release the object on this path, so the reference is dropped here or it would
    // leak.
    if (autorelease) object->release();
    return false;
  }
  m_objectResult = h;
  m_resultType = qmReturnObject;
  if (autorelease) APIManager::autorelease(this, object);
  return true;
}

// The pointer refers to m_stringResult and holds until the next string result replaces it. Read as
// C text it ends at the first NUL; getbsize and getb give the full bytes.
const char* qmAPIContext::getStringResult() {
  if (m_resultType != qmReturnString) {
    setError("The last result was not a string.");
    return qmEmptyString();
  }
  return m_stringResult.empty() ? qmEmptyString() : m_stringResult.c_str();
}

double qmAPIContext::getFloatingResult() {
  if (m_resultType != qmReturnFloat) {
    setError("The last result was not a number.");
    return kNaN;
  }
  return m_floatResult;
}

unsigned qmAPIContext::getObjectResult() {
  if (m_resultType != qmReturnObject) {
    setError("The last result was not an object.");
    return 0;
  }
  return m_objectResult;
}

// ---- result attributes (this = the context read, ctx = the caller) ----

unsigned qmAPIContext::geti(qmAPIContext* ctx, unsigned attr) {
  // Every attribute read first clears the caller's error, so an error left by a send has to be
  // checked before its result is read.
  ctx->clearError();
  switch (attr) {
    case 1001:
      // The type of the caller's own last result selects which kind to read, and the context being
      // read must hold the same kind. When both are one context they agree: after
      // setIntegerResult(7), attribute 1001 gives 7.
      if (ctx->m_resultType == qmReturnInteger) {
        if (m_resultType != qmReturnInteger) {
          setError("The last result was not a number.");
          return 0;
        }
        return m_intResult;
      }
      if (ctx->m_resultType == qmReturnObject) {
        if (m_resultType != qmReturnObject) {
          setError("The last result was not an object.");
          return 0;
        }
        return m_objectResult;
      }
      // Reached when the caller's last result is a string, a float or none; those are not read
      // through geti.
      ctx->setError("");
      return 0;
    case 1002:
      return m_resultType;
    // Accepted attributes that answer 0 without an error, unlike unknown numbers.
    case 3000:
    case 4000:
      return 0;
    default:
      ctx->setError("");
      return 0;
  }
}

double qmAPIContext::getf(qmAPIContext* ctx, unsigned attr) {
  ctx->clearError();
  if (attr != 1001) {
    ctx->setError("");
    return kNaN;
  }
  return getFloatingResult();
}

// Counts bytes without a terminator and leaves the result in place, so a caller can size a buffer
// with this and then call getb.
unsigned qmAPIContext::getbsize(qmAPIContext* ctx, unsigned attr) {
  ctx->clearError();
  if (attr != 1001) {
    ctx->setError("");
    return 0;
  }
  if (m_resultType != qmReturnString) {
    setError("The last result was not a string.");
    return 0;
  }
  return static_cast<unsigned>(m_stringResult.size());
}

bool qmAPIContext::getb(qmAPIContext* ctx, unsigned attr, unsigned size, void* buffer) {
  ctx->clearError();
  if (attr != 1001) return ctx->setError("");
  if (m_resultType != qmReturnString) return setError("The last result was not a string.");
  // Copies the smaller of the two sizes and adds no terminator. For a 5-byte result, size 3 copies
  // 3 bytes, while size 16 copies 5 and leaves the other 11 untouched.
  size_t n = std::min<size_t>(size, m_stringResult.size());
  // Skipping an empty copy lets buffer be null when size is 0 or the result is empty.
  if (n) std::memcpy(buffer, m_stringResult.data(), n);
  return true;
}

// ---- the 22 methods ----

bool qmAPIContext::getNumberOfClasses(qmAPIContext* ctx) { return ctx->setIntegerResult(APIManager::classCount()); }

bool qmAPIContext::getClassName(qmAPIContext* ctx, unsigned classId) {
  const qmClassInfo* info = APIManager::classInfo(classId);
  if (!info) return ctx->setError("Class index is out of range");
  return ctx->setStringResult(info->name.c_str());
}

bool qmAPIContext::getNumberOfMethods(qmAPIContext* ctx, unsigned classId) {
  const qm::vector<qmMethodInfo>* table = APIManager::methodTable(classId);
  // A class without a table counts as 0 methods and is no error, whereas method() reports one for
  // the same class.
  return ctx->setIntegerResult(table ? static_cast<unsigned>(table->size()) : 0);
}

// Shared lookup for the three methods below; on failure the error is already on ctx. The pointer
// leads into the registry's vector, so use it at once: a registration that grows the table would
// invalidate it.
const qmMethodInfo* qmAPIContext::method(qmAPIContext* ctx, unsigned classId, unsigned methodId) {
  const qm::vector<qmMethodInfo>* table = APIManager::methodTable(classId);
  if (!table) {
    ctx->setError("Class has no registered methods");
    return nullptr;
  }
  if (methodId >= table->size()) {
    ctx->setError("Method index is out of range");
    return nullptr;
  }
  return &(*table)[methodId];
}

bool qmAPIContext::getMethodName(qmAPIContext* ctx, unsigned classId, unsigned methodId) {
  const qmMethodInfo* m = method(ctx, classId, methodId);
  return m && ctx->setStringResult(m->name.c_str());
}

bool qmAPIContext::getMethodSignature(qmAPIContext* ctx, unsigned classId, unsigned methodId) {
  const qmMethodInfo* m = method(ctx, classId, methodId);
  // Signature() may return a temporary; it lives to the end of this statement, and setStringResult
  // has copied the text by then.
  return m && ctx->setStringResult(m->Signature().c_str());
}

bool qmAPIContext::getMethodHelp(qmAPIContext* ctx, unsigned classId, unsigned methodId) {
  const qmMethodInfo* m = method(ctx, classId, methodId);
  return m && ctx->setStringResult(m->help.c_str());
}

// beginSend counts at the start of a send, so the number includes the send that asks. After
// clearSendCount the next getSendCount therefore gives 1.
bool qmAPIContext::getSendCount(qmAPIContext* ctx) { return ctx->setIntegerResult(ctx->m_sendCount); }

bool qmAPIContext::clearSendCount(qmAPIContext* ctx) {
  ctx->m_sendCount = 0;
  return true;
}

bool qmAPIContext::getSystemSendCount(qmAPIContext* ctx) { return ctx->setIntegerResult(systemSendCount); }

bool qmAPIContext::clearSystemSendCount(qmAPIContext*) {
  systemSendCount = 0;
  return true;
}

bool qmAPIContext::getClassOfObject(qmAPIContext* ctx, qmClass* object) {
  return ctx->setIntegerResult(object->classId());
}

bool qmAPIContext::alloc(qmAPIContext* ctx, unsigned classId) {
  qmClass* object = qmAPIinstantiateClass(classId);
  if (!object) return ctx->setError("Could not instantiate");
  return ctx->setObjectResult(object, true);
}

bool qmAPIContext::retain(qmAPIContext*, qmClass* object) {
  object->retain();
  return true;
}

// Acts on the object passed in, not on the context receiving the send. The object may be destroyed
// here, so nothing may use it afterwards.
bool qmAPIContext::release(qmAPIContext*, qmClass* object) {
  object->release();
  return true;
}

bool qmAPIContext::autorelease(qmAPIContext* ctx, qmClass* object) {
  APIManager::autorelease(ctx, object);
  return true;
}

bool qmAPIContext::flushAutoreleasePool(qmAPIContext* ctx) {
  APIManager::flush(ctx);
  return true;
}

bool qmAPIContext::loadModule(qmAPIContext* ctx, const char* url) {
  // The reference taken on the component stays: a loaded module stays loaded.
  if (!global::g_resourcemgr.GetComponent(url ? url : "")) return ctx->setError("Failed to load module");
  return true;
}

// The environment variable belongs to the whole process, so the path is not private to one
// context; the final 1 makes setenv replace an earlier value.
bool qmAPIContext::setDllPath(qmAPIContext*, const char* path) {
  setenv("QM_LIBRARY_PATH", path ? path : "", 1);
  global::g_resourcemgr.AddGlobal("dll_path", path ? path : "");
  return true;
}

bool qmAPIContext::debugLog(qmAPIContext*, const char* msg) {
  // The text goes through "%s" so that percent signs in a caller's message are not taken as format
  // codes.
  debug::Log("%s\n", msg ? msg : "");
  return true;
}

bool qmAPIContext::debugLogEx(qmAPIContext*, unsigned severity, const char* source, const char* msg) {
  if (!msg) msg = "";
  // Severity rises with the number, the reverse of syslog: 3 is a warning here and 4 there. 8 logs
  // without the source, and higher values are dropped while the call still succeeds.
  switch (severity) {
    case 0:
      debug::LogDebug(source, "%s\n", msg);
      break;
    case 1:
      debug::LogInfo(source, "%s\n", msg);
      break;
    case 2:
      debug::LogNotice(source, "%s\n", msg);
      break;
    case 3:
      debug::LogWarning(source, "%s\n", msg);
      break;
    case 4:
      debug::LogError(source, "%s\n", msg);
      break;
    case 5:
      debug::LogCritical(source, "%s\n", msg);
      break;
    case 6:
      debug::LogAlert(source, "%s\n", msg);
      break;
    case 7:
      debug::LogEmergency(source, "%s\n", msg);
      break;
    case 8:
      debug::Log("%s\n", msg);
      break;
    default:
      break;
  }
  return true;
}

bool qmAPIContext::getHandleCount(qmAPIContext* ctx) {
  // Slots in use are all slots less the free ones: a table of 10 with 3 free gives 7.
  return ctx->setIntegerResult(APIManager::handleTableSize() - APIManager::freeHandleCount());
}

bool qmAPIContext::getCurrentThreadName(qmAPIContext* ctx) {
  // Names the thread running this call, which need not be the one stored in m_creatingThread.
  return ctx->setStringResult(core::Thread::GetThreadName(core::Thread::GetCurrentThread()).c_str());
}

void qmAPIContext::InitializeClass() {
  typedef qmAPIContext C;
  const unsigned id = classTag;
  // Argument names in the order the methods take them after ctx, each list ended by a null. Static
  // storage keeps the pointers valid after this function returns.
  static const char* const kClassId[] = {"class_id", nullptr};
  static const char* const kClassMethod[] = {"class_id", "method_id", nullptr};
  static const char* const kObjectId[] = {"object_id", nullptr};
  auto reg = [id](const char* name, const qmMethodInfo& info) { APIManager::registerMethod(id, name, info); };

  // The order fixes the method ids callers send (context.methods.h).
  reg("getNumberOfClasses", qmMethodInfo(&C::getNumberOfClasses, qmReturnInteger, "getNumberOfClasses", nullptr,
                                         "Get the number of exported API classes"));
  reg("getClassName",
      qmMethodInfo(&C::getClassName, qmReturnString, "getClassName", kClassId, "Get the name of a class"));
  reg("getNumberOfMethods", qmMethodInfo(&C::getNumberOfMethods, qmReturnInteger, "getNumberOfMethods", kClassId,
                                         "Get the number of exported API methods for a class"));
  reg("getMethodName",
      qmMethodInfo(&C::getMethodName, qmReturnString, "getMethodName", kClassMethod, "Get the name of a class method"));
  reg("getMethodSignature", qmMethodInfo(&C::getMethodSignature, qmReturnString, "getMethodSignature", kClassMethod,
                                         "Get the signature of a class method.  Format is return type, colon, args."));
  reg("getMethodHelp", qmMethodInfo(&C::getMethodHelp, qmReturnString, "getMethodHelp", kClassMethod,
                                    "Get a method's docstring (you're looking at one now)"));
  reg("getSendCount", qmMethodInfo(&C::getSendCount, qmReturnInteger, "getSendCount", nullptr, ""));
  reg("clearSendCount", qmMethodInfo(&C::clearSendCount, qmReturnNone, "clearSendCount", nullptr, ""));
  reg("getSystemSendCount", qmMethodInfo(&C::getSystemSendCount, qmReturnInteger, "getSystemSendCount", nullptr, ""));
  reg("clearSystemSendCount",
      qmMethodInfo(&C::clearSystemSendCount, qmReturnNone, "clearSystemSendCount", nullptr, ""));
  reg("getClassOfObject", qmMethodInfo(&C::getClassOfObject, qmReturnInteger, "getClassOfObject", kObjectId,
                                       "Get the id of an object's class"));
  reg("alloc", qmMethodInfo(&C::alloc, qmReturnInteger, "alloc", kClassId,
                            "Instantiate an API class.  This returns an object which has NOT been autoreleased! You "
                            "are responsible for sending it a release message when you are done with it."));
  // retain and release also exist without arguments in qmClass and are brought in by using
  // declarations, so the cast is needed to pick the overload that takes a context and an object.
  reg("retain", qmMethodInfo(static_cast<bool (C::*)(qmAPIContext*, qmClass*)>(&C::retain), 3, "retain", kObjectId,
                             "Increase an object's retain count"));
  reg("release", qmMethodInfo(static_cast<bool (C::*)(qmAPIContext*, qmClass*)>(&C::release), 3, "release", kObjectId,
                              "Decreases an object retain count (objects are deleted when retain count is 0)"));
  reg("autorelease", qmMethodInfo(&C::autorelease, qmReturnInteger, "autorelease", kObjectId,
                                  "Add an object to a pool which will send a release message at a later time.  Use "
                                  "this to safely return an object from a function."));
  reg("flushAutoreleasePool",
      qmMethodInfo(&C::flushAutoreleasePool, qmReturnInteger, "flushAutoreleasePool", nullptr,
                   "Send a release to all objects in the pool and empty the pool.  API calls that return objects will "
                   "fill this pool, so periodically call this function if you use them."));
  reg("loadModule", qmMethodInfo(&C::loadModule, qmReturnNone, "loadModule", qmARGS("url"), "Load a module dll"));
  reg("setDllPath",
      qmMethodInfo(&C::setDllPath, qmReturnNone, "setDllPath", qmARGS("path"), "Path to load dll's from"));
  reg("debugLog", qmMethodInfo(&C::debugLog, qmReturnNone, "debugLog", qmARGS("msg"), "Log a debug message"));
  reg("debugLogEx", qmMethodInfo(&C::debugLogEx, qmReturnNone, "debugLogEx", qmARGS("severity,source,msg"),
                                 "Log a debug message at a specific severity level."));
  reg("getHandleCount", qmMethodInfo(&C::getHandleCount, qmReturnNone, "getHandleCount", nullptr,
                                     "Retrieve the number of api handles currently allocated."));
  // This one has id 22. Add new methods after it; inserting one earlier would shift the ids of all
  // that follow.
  reg("getCurrentThreadName", qmMethodInfo(&C::getCurrentThreadName, qmReturnNone, "getCurrentThreadName", nullptr,
                                           "Retrieve the name of the current thread of execution."));
}
