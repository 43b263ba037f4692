/*
 * Builds the object model access in order of need: the context, the caller bound to it, the
 * catalogue using both, then the name map filled from the catalogue. Proxies made here keep raw
 * pointers to the catalogue and the caller, so owned ones must be deleted before the QmApi.
 */
#include "framework/pinwheel/shell/qm.api.h"

#include "framework/core/api/context.methods.h"

QmApi::QmApi() {
  qmInit();
  // The context lives for the whole run: nothing ever releases it.
  m_context = qmCreateContext();
  m_caller = std::make_unique<QmEngineCaller>(m_context);
  m_db = std::make_unique<QmEngineClassDB>(m_context, m_caller.get());
  RebuildClassList();
}

QmApi::~QmApi() {
  // The catalogue was given a pointer to the caller, so it goes first.
  m_db.reset();
  m_caller.reset();
  m_classIds.clear();
}

void QmApi::RebuildClassList() {
  m_classIds.clear();
  const unsigned count = m_db->GetNumberOfClasses();
  // If two ids share a name, the higher one wins.
  for (unsigned id = 1; id < count; ++id) m_classIds[m_db->GetClassName(id)] = id;
}

QmComplexObject* QmApi::NewObject(const std::string& className) {
  auto it = m_classIds.find(className);
  if (it == m_classIds.end()) return nullptr;
  return new QmComplexObject(className, it->second, m_db.get(), m_caller.get());
}

QmComplexObject* QmApi::WrapObjectID(qmHandle handle, bool owned) {
  return new QmComplexObject(handle, m_db.get(), m_caller.get(), owned);
}

bool QmApi::LoadModule(const std::string& name) {
  return m_caller->Call(m_context, QM_CONTEXT_LOAD_MODULE, {QmSimpleObject(name)}) == 0;
}
