#pragma once
// A proxy of one scriptable object whose methods are called by name. Main
// thread only. Method ids are resolved once per class, by the catalogue. When owned,
// the proxy gives its reference back on destruction. The results of Call
// belong to the caller, who deletes them.
#include <map>
#include <string>
#include <string_view>

#include "framework/pinwheel/shell/engine.class.db.h"

class QmComplexObject : public QmObject {
 public:
  // Allocates a new object of the class; the proxy holds a reference of its
  // own beside the one the allocation left on the autorelease pool, so the
  // object survives the pool's next flush.
  QmComplexObject(const std::string& className, unsigned classId, QmEngineClassDB* db, QmEngineCaller* caller);
  // Wraps an existing handle; takes a reference whatever `owned` says, and
  // gives it back only when owned.
  QmComplexObject(qmHandle handle, QmEngineClassDB* db, QmEngineCaller* caller, bool owned);
  ~QmComplexObject() override;
  QmComplexObject(const QmComplexObject&) = delete;
  QmComplexObject& operator=(const QmComplexObject&) = delete;

  // The result as a new object (a QmSimpleObject, or an owning
  // QmComplexObject for an object result); null when the call failed or
  // gave no result. An unknown name fails with "Method id is not valid".
  QmObject* Call(std::string_view name, const QmArgs& args);
  QmObject* Call(std::string_view name) { return Call(name, {}); }
  // Sends and reports success, for calls whose result nobody reads.
  bool Send(std::string_view name, const QmArgs& args = {});

  qmHandle GetObjectID() const { return m_handle; }
  const std::string& GetClassName() const { return m_className; }
  unsigned GetClassID() const { return m_classId; }
  // A numeric field of the object (the components 1 to 4 of a vector).
  double GetFloat(unsigned key) const { return m_caller->GetFloatResult(m_handle, key); }
  // What the proxy sends through and looks method ids up in (the API's).
  QmEngineCaller* Caller() const { return m_caller; }
  QmEngineClassDB* ClassDB() const { return m_db; }

 private:
  void EnumerateMethods();
  unsigned MethodId(std::string_view name) const;

  std::string m_className;
  unsigned m_classId = 0;
  QmEngineClassDB* m_db;
  QmEngineCaller* m_caller;
  bool m_owned;
  qmHandle m_handle = 0;
  const QmMethodIds* m_methodIds = nullptr;  // the catalogue's, per class
};
