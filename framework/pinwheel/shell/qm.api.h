#pragma once
// The shell's one way into the object model: one call context for the whole
// run, the map from class name to class id, objects made by class name and
// proxies of existing handles. Main thread only. Every proxy handed out
// belongs to the caller, who deletes it; QmApi owns its caller and catalogue.
#include <map>
#include <memory>
#include <string>

#include "framework/pinwheel/shell/qm.complex.object.h"

class QmApi {
 public:
  QmApi();
  virtual ~QmApi();
  QmApi(const QmApi&) = delete;
  QmApi& operator=(const QmApi&) = delete;

  // Reads the class names for ids 1 to n - 1 again; classes registered after
  // the last rebuild cannot be made by name until the next.
  void RebuildClassList();
  // Null for a name not in the class map.
  QmComplexObject* NewObject(const std::string& className);
  // Takes a reference; an unowned proxy never gives it back.
  QmComplexObject* WrapObjectID(qmHandle handle, bool owned);
  bool LoadModule(const std::string& name);

  qmHandle Context() const { return m_context; }
  QmEngineCaller* Caller() { return m_caller.get(); }
  QmEngineClassDB* ClassDB() { return m_db.get(); }
  const std::map<std::string, unsigned>& ClassIds() const { return m_classIds; }

 private:
  qmHandle m_context;
  std::unique_ptr<QmEngineCaller> m_caller;
  std::unique_ptr<QmEngineClassDB> m_db;
  std::map<std::string, unsigned> m_classIds;
};
