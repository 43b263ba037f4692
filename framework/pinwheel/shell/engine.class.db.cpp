/*
 * Asks the context object for class and method data by number and hands back plain values. Integer
 * and Text turn a failed call into 0 or an empty string for the queries built on them. Class names
 * and method tables are kept after the first lookup, so classes already seen are resolved without
 * sending again.
 */
#include "framework/pinwheel/shell/engine.class.db.h"

#include "framework/core/api/context.methods.h"

unsigned QmEngineClassDB::Integer(unsigned method, const QmArgs& args) {
  if (m_caller->Call(m_context, method, args) != 0) return 0;
  return m_caller->GetIntegerResult();
}

std::string QmEngineClassDB::Text(unsigned method, const QmArgs& args) {
  if (m_caller->Call(m_context, method, args) != 0) return "";
  return m_caller->GetStringResult();
}

unsigned QmEngineClassDB::GetNumberOfClasses() { return Integer(QM_CONTEXT_GET_NUMBER_OF_CLASSES, {}); }

std::string QmEngineClassDB::GetClassName(unsigned classId) {
  auto found = m_classNames.find(classId);
  if (found != m_classNames.end()) return found->second;
  const std::string name = Text(QM_CONTEXT_GET_CLASS_NAME, {QmSimpleObject(classId)});
  // A failed lookup is not kept, so the next request asks again.
  if (!name.empty()) m_classNames[classId] = name;
  return name;
}

unsigned QmEngineClassDB::GetNumberOfMethods(unsigned classId) {
  return Integer(QM_CONTEXT_GET_NUMBER_OF_METHODS, {QmSimpleObject(classId)});
}

std::string QmEngineClassDB::GetMethodName(unsigned classId, unsigned methodId) {
  return Text(QM_CONTEXT_GET_METHOD_NAME, {QmSimpleObject(classId), QmSimpleObject(methodId)});
}

std::string QmEngineClassDB::GetMethodSignature(unsigned classId, unsigned methodId) {
  return Text(QM_CONTEXT_GET_METHOD_SIGNATURE, {QmSimpleObject(classId), QmSimpleObject(methodId)});
}

qmHandle QmEngineClassDB::AllocObject(unsigned classId) {
  return Integer(QM_CONTEXT_ALLOC, {QmSimpleObject(classId)});
}

void QmEngineClassDB::RetainObject(qmHandle handle) {
  m_caller->Call(m_context, QM_CONTEXT_RETAIN, {QmSimpleObject(handle)});
}

void QmEngineClassDB::ReleaseObject(qmHandle handle) {
  m_caller->Call(m_context, QM_CONTEXT_RELEASE, {QmSimpleObject(handle)});
}

// Goes past the caller, so the result type of its last Call is left as it was.
unsigned QmEngineClassDB::GetObjectClassID(qmHandle handle) { return qmGetObjectClass(m_context, handle); }

const QmMethodIds& QmEngineClassDB::MethodIds(unsigned classId) {
  auto found = m_methodIds.find(classId);
  if (found != m_methodIds.end()) return found->second;
  // A reference into a std::map stays valid when other classes are added later, so callers may
  // hold on to it.
  QmMethodIds& ids = m_methodIds[classId];
  const unsigned count = GetNumberOfMethods(classId);
  // A count of 4 gives ids 1, 2 and 3. If two methods share a name, the higher id wins.
  for (unsigned id = 1; id < count; ++id) ids[GetMethodName(classId, id)] = id;
  return ids;
}
