#pragma once
// Drives scriptable objects as the shell does: through the exported C
// interface only, finding classes and methods by name and calling them with
// qmSendVa.
#include <string>
#include <vector>

#include "framework/core/api/qmapi.h"

namespace apitest {

class Caller {
 public:
  Caller();  // a fresh context
  qmHandle ctx() const { return m_ctx; }

  unsigned ClassId(const std::string& name);                          // 0 when unknown
  unsigned MethodId(unsigned cls, const std::string& name);           // 0 when unknown
  std::string MethodName(unsigned cls, unsigned method);
  std::string Signature(unsigned cls, unsigned method);
  std::string Help(unsigned cls, unsigned method);
  unsigned MethodCount(unsigned cls);                                 // without "invalid"
  qmHandle Make(unsigned cls);                                        // 0 on failure

  // Calls method `name` of `object` (of class `cls`); true without error.
  bool Call(qmHandle object, unsigned cls, const char* name, const char* signature, ...);

  bool Failed() { return qmGetError(m_ctx) != 0; }
  std::string Error();  // the context's error text
  std::string String();
  unsigned Integer() { return qmGeti(m_ctx, m_ctx, QM_ATTR_RESULT); }
  double Float() { return qmGetf(m_ctx, m_ctx, QM_ATTR_RESULT); }
  qmHandle Object() { return qmGeti(m_ctx, m_ctx, QM_ATTR_RESULT); }
  int ResultType() { return qmGetResultType(m_ctx); }

  // Built-in helpers by name: a qmNumber, a qmString, a qmArray of objects,
  // and the numbers of a qmArray (nested arrays flattened).
  qmHandle Number(double value);
  qmHandle Text(const std::string& text);
  qmHandle Array(const std::vector<qmHandle>& items);
  std::vector<double> Numbers(qmHandle array);

 private:
  qmHandle m_ctx;
};

}  // namespace apitest
