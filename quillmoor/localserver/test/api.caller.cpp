/*
 * Sends messages through one API context and reads each result back from that same context. The
 * result is therefore shared state: it has to be read before the next send, and the name lookups
 * send messages too. ClassId and MethodId turn names into ids, Make allocates an object from a
 * class id, and Call looks its method up by name each time. The value helpers are built from
 * these.
 */
#include "quillmoor/localserver/test/api.caller.h"

#include <cstdarg>

#include "framework/core/api/api.lock.h"
#include "framework/core/api/context.h"
#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmclass.h"

namespace apitest {

Caller::Caller() : m_ctx(qmCreateContext()) {}

std::string Caller::String() {
  if (Failed() || ResultType() != QM_RESULT_STRING) return "<no string>";
  unsigned n = qmGetbsize(m_ctx, m_ctx, QM_ATTR_RESULT);
  std::string s(n, '\0');
  if (n) qmGetb(m_ctx, m_ctx, QM_ATTR_RESULT, n, &s[0]);
  return s;
}

std::string Caller::Error() {
  // Held because the context object is used directly here, until its message has been copied.
  AutoApiLock lock;
  qmAPIContext* c = static_cast<qmAPIContext*>(APIManager::objectForHandle(m_ctx));
  return c ? std::string(c->errorMessage()) : std::string();
}

unsigned Caller::ClassId(const std::string& name) {
  qmSend(m_ctx, m_ctx, QM_CONTEXT_GET_NUMBER_OF_CLASSES, "");
  unsigned n = Integer();
  // Id 0 stands for "not found", so the search starts at 1; a count of 4 tries 1, 2 and 3.
  for (unsigned c = 1; c < n; ++c) {
    qmSend(m_ctx, m_ctx, QM_CONTEXT_GET_CLASS_NAME, "u", c);
    if (String() == name) return c;
  }
  return 0;
}

unsigned Caller::MethodCount(unsigned cls) {
  qmSend(m_ctx, m_ctx, QM_CONTEXT_GET_NUMBER_OF_METHODS, "u", cls);
  unsigned n = Integer();
  // A count of 5 gives 4, the highest method id. 0 stays 0 instead of wrapping round.
  return n ? n - 1 : 0;
}

std::string Caller::MethodName(unsigned cls, unsigned method) {
  qmSend(m_ctx, m_ctx, QM_CONTEXT_GET_METHOD_NAME, "uu", cls, method);
  return String();
}

std::string Caller::Signature(unsigned cls, unsigned method) {
  qmSend(m_ctx, m_ctx, QM_CONTEXT_GET_METHOD_SIGNATURE, "uu", cls, method);
  return String();
}

std::string Caller::Help(unsigned cls, unsigned method) {
  qmSend(m_ctx, m_ctx, QM_CONTEXT_GET_METHOD_HELP, "uu", cls, method);
  return String();
}

unsigned Caller::MethodId(unsigned cls, const std::string& name) {
  unsigned n = MethodCount(cls);
  for (unsigned m = 1; m <= n; ++m) {
    if (MethodName(cls, m) == name) return m;
  }
  return 0;
}

qmHandle Caller::Make(unsigned cls) {
  qmSend(m_ctx, m_ctx, QM_CONTEXT_ALLOC, "u", cls);
  return Failed() || ResultType() != QM_RESULT_OBJECT ? 0 : Object();
}

bool Caller::Call(qmHandle object, unsigned cls, const char* name, const char* signature, ...) {
  // Looked up before the real send, because the lookup overwrites the context's result and error
  // state.
  unsigned method = MethodId(cls, name);
  va_list args;
  va_start(args, signature);
  qmSendVa(m_ctx, object, method, signature, args);
  va_end(args);
  return !Failed();
}

qmHandle Caller::Number(double value) {
  unsigned cls = ClassId("qmNumber");
  qmHandle n = Make(cls);
  Call(n, cls, "set", "f", value);
  return n;
}

qmHandle Caller::Text(const std::string& text) {
  unsigned cls = ClassId("qmString");
  qmHandle s = Make(cls);
  Call(s, cls, "set", "*", text.c_str());
  return s;
}

qmHandle Caller::Array(const std::vector<qmHandle>& items) {
  unsigned cls = ClassId("qmArray");
  qmHandle a = Make(cls);
  for (qmHandle item : items) Call(a, cls, "append", "@", item);
  return a;
}

std::vector<double> Caller::Numbers(qmHandle array) {
  std::vector<double> out;
  const unsigned array_cls = ClassId("qmArray"), number_cls = ClassId("qmNumber");
  // A marker value, so that a wrong object is not mistaken for an empty array.
  if (qmGetObjectClass(m_ctx, array) != array_cls) return {-1e300};
  Call(array, array_cls, "count", "");
  unsigned n = Integer();
  for (unsigned i = 0; i < n; ++i) {
    Call(array, array_cls, "itemAt", "u", i);
    qmHandle item = Object();
    unsigned cls = qmGetObjectClass(m_ctx, item);
    if (cls == array_cls) {
      // Nested arrays are flattened in order: [1, [2, 3]] gives 1, 2, 3. Items of other classes
      // are skipped.
      for (double v : Numbers(item)) out.push_back(v);
    } else if (cls == number_cls) {
      Call(item, number_cls, "get", "");
      out.push_back(Float());
    }
  }
  return out;
}

}  // namespace apitest
