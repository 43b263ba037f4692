/*
 * Binds one object handle to its class's method table, so a call by name becomes a table lookup
 * followed by a call by id. Send does both and reports success; Call adds a new object built from
 * the caller's result, so that result must be read before the same caller is used again. Both
 * constructors take a reference, and the destructor returns it for owned proxies.
 */
#include "framework/pinwheel/shell/qm.complex.object.h"

QmComplexObject::QmComplexObject(const std::string& className, unsigned classId, QmEngineClassDB* db,
                                 QmEngineCaller* caller)
    : QmObject(QM_OBJ_TYPE_COMPLEX), m_className(className), m_classId(classId), m_db(db), m_caller(caller),
      m_owned(true) {
  // A failed allocation leaves handle 0: the proxy still exists, but nothing is retained here or
  // released later.
  m_handle = m_db->AllocObject(classId);
  // The allocation's own reference sits on the autorelease pool and goes at
  // its next flush; this one keeps the object while the proxy lives.
  if (m_handle) m_db->RetainObject(m_handle);
  EnumerateMethods();
}

QmComplexObject::QmComplexObject(qmHandle handle, QmEngineClassDB* db, QmEngineCaller* caller, bool owned)
    : QmObject(QM_OBJ_TYPE_COMPLEX), m_db(db), m_caller(caller), m_owned(owned), m_handle(handle) {
  m_db->RetainObject(handle);
  m_classId = m_db->GetObjectClassID(handle);
  m_className = m_db->GetClassName(m_classId);
  EnumerateMethods();
}

QmComplexObject::~QmComplexObject() {
  if (m_owned && m_handle) m_db->ReleaseObject(m_handle);
}

// Points into the catalogue's table instead of copying it, so the catalogue must outlive the use
// of this proxy.
void QmComplexObject::EnumerateMethods() { m_methodIds = &m_db->MethodIds(m_classId); }

unsigned QmComplexObject::MethodId(std::string_view name) const {
  // An unknown name is the object model's invalid method 0.
  auto found = m_methodIds->find(name);
  return found == m_methodIds->end() ? 0 : found->second;
}

bool QmComplexObject::Send(std::string_view name, const QmArgs& args) {
  return m_caller->Call(m_handle, MethodId(name), args) == 0;
}

QmObject* QmComplexObject::Call(std::string_view name, const QmArgs& args) {
  if (!Send(name, args)) return nullptr;
  switch (m_caller->GetResultType()) {
    case QM_RESULT_STRING:
      return new QmSimpleObject(m_caller->GetStringResult());
    case QM_RESULT_FLOAT:
      return new QmSimpleObject(m_caller->GetFloatResult());
    case QM_RESULT_INTEGER:
      return new QmSimpleObject(m_caller->GetIntegerResult());
    case QM_RESULT_OBJECT:
      // Owned, so the reference the new proxy takes is given back when the caller deletes it.
      return new QmComplexObject(m_caller->GetIntegerResult(), m_db, m_caller, true);
    default:
      return nullptr;
  }
}
