#pragma once
// One caller's call context: error flag and message, the last result and its
// type. It also answers the reflective questions through 22 fixed methods.
#include "framework/core/api/registry.h"

class qmAPIContext : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();

  qmAPIContext();

  // Result setters; each returns true except setError, which returns false so
  // a method can end with `return ctx->setError(...)`.
  bool setError(const char* message);
  bool setStringResult(const char* text);
  bool setStringDataResult(const void* bytes, unsigned length);
  bool setFloatingResult(double value);
  bool setIntegerResult(unsigned value);
  bool setObjectResult(qmClass* object, bool autorelease);

  unsigned getResultType() const { return m_resultType; }
  const char* getStringResult();
  double getFloatingResult();
  unsigned getObjectResult();

  bool hasError() const { return m_error; }
  const qm::string& errorMessage() const { return m_errorMessage; }
  unsigned creatingThread() const { return m_creatingThread; }
  unsigned sendCount() const { return m_sendCount; }
  // Called at the start of every send: clears the error and the result type.
  void beginSend();
  void clearError();

  unsigned geti(qmAPIContext* ctx, unsigned attr) override;
  double getf(qmAPIContext* ctx, unsigned attr) override;
  unsigned getbsize(qmAPIContext* ctx, unsigned attr) override;
  bool getb(qmAPIContext* ctx, unsigned attr, unsigned size, void* buffer) override;

  // The 22 context methods, ids 1 to 22 in this order.
  bool getNumberOfClasses(qmAPIContext* ctx);
  bool getClassName(qmAPIContext* ctx, unsigned classId);
  bool getNumberOfMethods(qmAPIContext* ctx, unsigned classId);
  bool getMethodName(qmAPIContext* ctx, unsigned classId, unsigned methodId);
  bool getMethodSignature(qmAPIContext* ctx, unsigned classId, unsigned methodId);
  bool getMethodHelp(qmAPIContext* ctx, unsigned classId, unsigned methodId);
  bool getSendCount(qmAPIContext* ctx);
  bool clearSendCount(qmAPIContext* ctx);
  bool getSystemSendCount(qmAPIContext* ctx);
  bool clearSystemSendCount(qmAPIContext* ctx);
  bool getClassOfObject(qmAPIContext* ctx, qmClass* object);
  bool alloc(qmAPIContext* ctx, unsigned classId);
  bool retain(qmAPIContext* ctx, qmClass* object);
  bool release(qmAPIContext* ctx, qmClass* object);
  bool autorelease(qmAPIContext* ctx, qmClass* object);
  bool flushAutoreleasePool(qmAPIContext* ctx);
  bool loadModule(qmAPIContext* ctx, const char* url);
  bool setDllPath(qmAPIContext* ctx, const char* path);
  bool debugLog(qmAPIContext* ctx, const char* msg);
  bool debugLogEx(qmAPIContext* ctx, unsigned severity, const char* source, const char* msg);
  bool getHandleCount(qmAPIContext* ctx);
  bool getCurrentThreadName(qmAPIContext* ctx);

  using qmClass::release;
  using qmClass::retain;

 private:
  const qmMethodInfo* method(qmAPIContext* ctx, unsigned classId, unsigned methodId);

  unsigned m_sendCount = 0;
  bool m_error = false;
  qm::string m_errorMessage;
  qm::string m_stringResult;  // bytes; may hold NULs
  double m_floatResult = 0;
  unsigned m_intResult = 0;
  unsigned m_objectResult = 0;
  unsigned m_resultType = 0;
  unsigned m_creatingThread;
};

qmClass* qmAPIContext_alloc();
