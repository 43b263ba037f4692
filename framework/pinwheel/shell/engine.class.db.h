#pragma once
// The object model's class and method catalogue and the reference counts,
// reached as numbered methods of the context object. Main thread only.
// Holds the context's handle word and the caller it sends through; owns
// neither (QmApi does).
#include <map>
#include <string>
#include <string_view>

#include "framework/pinwheel/shell/engine.caller.h"

// Method name to id; looked up by any text without a string made for it.
typedef std::map<std::string, unsigned, std::less<>> QmMethodIds;

class QmEngineClassDB {
 public:
  QmEngineClassDB(qmHandle context, QmEngineCaller* caller) : m_context(context), m_caller(caller) {}
  virtual ~QmEngineClassDB() = default;

  // Failures give 0 or "".
  unsigned GetNumberOfClasses();
  std::string GetClassName(unsigned classId);
  unsigned GetNumberOfMethods(unsigned classId);
  std::string GetMethodName(unsigned classId, unsigned methodId);
  std::string GetMethodSignature(unsigned classId, unsigned methodId);
  // A new object on the calling thread's autorelease pool; 0 on failure.
  qmHandle AllocObject(unsigned classId);
  void RetainObject(qmHandle handle);
  void ReleaseObject(qmHandle handle);
  unsigned GetObjectClassID(qmHandle handle);
  // Method name to id for ids 1 to m - 1 of the class, read from the
  // catalogue the first time a class is asked for: a class's methods are
  // fixed once it is registered, and result objects of one class come every
  // frame.
  const QmMethodIds& MethodIds(unsigned classId);

 private:
  unsigned Integer(unsigned method, const QmArgs& args);
  std::string Text(unsigned method, const QmArgs& args);

  qmHandle m_context;
  QmEngineCaller* m_caller;
  std::map<unsigned, QmMethodIds> m_methodIds;
  std::map<unsigned, std::string> m_classNames;  // a class id never changes its name
};
