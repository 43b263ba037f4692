#pragma once
// The base of every scriptable object, the handle table and the per-thread
// autorelease pools. Everything here is touched only under the API lock.
#include <cstdint>

#include "framework/generic/containers.h"

class qmAPIContext;
class qmClass;
struct qmClassInfo;
struct qmMethodInfo;
typedef qmClass* (*qmAllocFn)();

// One packed argument: every type code takes one 8-byte slot. "u" and "@"
// sit in the low 4 bytes; dispatch overwrites an "@" slot with the object.
union qmArg {
  uint64_t raw;
  unsigned u;
  double f;
  const char* s;
  qmClass* o;
};
static_assert(sizeof(qmArg) == 8, "argument slots are 8 bytes");

// Most type codes one call packs; the method side holds 15 codes and a NUL.
constexpr unsigned kMaxArgs = 15;

class qmClass {
 public:
  typedef bool (*DestructorHook)(qmClass*);
  static constexpr uint32_t kDeadBit = 1u << 24;
  static constexpr uint32_t kClassMask = 0xFFFFFFu;
  static unsigned classTag;

  explicit qmClass(unsigned classId) : m_class(classId & kClassMask) {}
  qmClass() : m_class(0) {}
  virtual ~qmClass() = default;
  qmClass(const qmClass&) = delete;
  qmClass& operator=(const qmClass&) = delete;

  virtual unsigned geti(qmAPIContext* ctx, unsigned attr);
  virtual bool seti(qmAPIContext* ctx, unsigned attr, unsigned value);
  virtual double getf(qmAPIContext* ctx, unsigned attr);
  virtual bool setf(qmAPIContext* ctx, unsigned attr, double value);
  virtual unsigned getbsize(qmAPIContext* ctx, unsigned attr);
  virtual bool getb(qmAPIContext* ctx, unsigned attr, unsigned size, void* buffer);
  virtual bool setb(qmAPIContext* ctx, unsigned attr, unsigned size, const void* buffer);
  // Calls registered method `methodId`; `args` holds one slot per code of `signature`.
  virtual bool send(qmAPIContext* ctx, unsigned methodId, const char* signature, qmArg* args);
  virtual void setDestructor(DestructorHook hook) { m_destructor = hook; }

  void retain() { ++m_retain; }
  // Returns the retain count as it was before the call.
  int release();
  // The object's handle, taking a slot first when it has none (0 on failure).
  unsigned getHandle();

  unsigned classId() const { return m_class & kClassMask; }
  bool isDead() const { return (m_class & kDeadBit) != 0; }
  int retainCount() const { return m_retain; }
  unsigned handle() const { return m_handle; }

  static void InitializeClass() {}

 private:
  uint32_t m_class;
  int32_t m_retain = 0;
  uint32_t m_handle = 0;
  DestructorHook m_destructor = nullptr;
};

// The object that handle 0 stands for in method arguments.
class qmNull : public qmClass {
 public:
  qmNull() : qmClass() {}
};

const char* qmEmptyString();

// Process-wide registry, handle table and autorelease pools.
class APIManager {
 public:
  // Slot for `object`: last-freed handles first, else a new one; 0 before apiInit.
  static unsigned newSlot(qmClass* object);
  static qmClass* objectForHandle(unsigned handle);
  // The object in slot 0, which handle 0 stands for in method arguments.
  static qmClass* nullObject();
  // True on the first call: registers the built-in classes, makes the null object.
  static bool apiInit();
  static bool hasInitialized();

  // The registry (registry.cpp). Each runs apiInit first.
  static unsigned registerClass(const char* name, qmAllocFn alloc);
  static void registerMethod(unsigned classId, const char* name, const qmMethodInfo& info);
  static void registerBaseMethods(unsigned derivedClassId, unsigned baseClassId);
  static unsigned classCount();
  static const qmClassInfo* classInfo(unsigned classId);
  // The method table of a class, or null when it has none.
  static const qm::vector<qmMethodInfo>* methodTable(unsigned classId);
  static unsigned methodTableCount();

  static unsigned handleTableSize();
  static unsigned freeHandleCount();

  static void autorelease(qmAPIContext* ctx, qmClass* object);
  static void flush(qmAPIContext* ctx);
  static unsigned poolSize(unsigned threadId);
};
