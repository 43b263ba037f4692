/*
 * Sends calls whose arguments are known only at run time through an interface that wants their
 * number and kinds written out in the code. Call derives a type string from the values, refuses
 * one with no matching form, and hands the rest to a short-lived Send, which unpacks up to four
 * arguments by recursion and longer lists by written-out forms. The result stays on the context,
 * so it has to be read before the next Call.
 */
#include "framework/pinwheel/shell/engine.caller.h"

#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/system/memory.h"

namespace {

// The longer argument lists the bridge sends; every list of 1 to 4 arguments
// is sendable as well.
const char* const kLongForms[] = {"uuuuu",  "uuuff",  "uuuu*",   "uffff",     "fffff",    "fffuu",
                                  "**uuu",  "***uu",  "*uuuuu",  "uuffff",    "uuuuuu",   "ffffff",
                                  "fffffff", "uuuuuuu", "uffffffff", "uffffff*u"};

struct Send {
  qmHandle context, handle;
  unsigned method;
  const char* types;
  const QmArgs& args;

  unsigned U(size_t i) const { return args[i].GetInt(); }
  double F(size_t i) const { return args[i].GetFloat(); }
  const char* S(size_t i) const { return args[i].GetString(); }

  // Appends the next argument's value by its kind until all are there, so
  // every combination of up to four arguments gets its own call.
  template <typename... V>
  int Short(V... values) const {
    // For an integer and a real the steps are Short(), Short(u), Short(u, f), and the last one
    // sends with "uf".
    constexpr size_t kDone = sizeof...(V);
    // The compile-time test ends the recursion at four values. With three kinds that makes 1 + 3 +
    // 9 + 27 + 81 = 121 versions, and a limit of five would add 243 more.
    if constexpr (kDone < 4) {
      if (kDone < args.size()) {
        const QmSimpleObject& a = args[kDone];
        if (a.GetDataType() == QmSimpleObject::kInteger) return Short(values..., a.GetInt());
        if (a.GetDataType() == QmSimpleObject::kReal) return Short(values..., a.GetFloat());
        return Short(values..., a.GetString());
      }
    }
    return qmSendResult(context, handle, method, types, values...);
  }

  // Picks by the whole string, because the accessor for each position depends on it. A form added
  // to kLongForms needs its line here too, or Call would accept it and then fail with -1.
  int Long() const {
    const std::string t = types;
    if (t == "uuuuu") return qmSendResult(context, handle, method, types, U(0), U(1), U(2), U(3), U(4));
    if (t == "uuuff") return qmSendResult(context, handle, method, types, U(0), U(1), U(2), F(3), F(4));
    if (t == "uuuu*") return qmSendResult(context, handle, method, types, U(0), U(1), U(2), U(3), S(4));
    if (t == "uffff") return qmSendResult(context, handle, method, types, U(0), F(1), F(2), F(3), F(4));
    if (t == "fffff") return qmSendResult(context, handle, method, types, F(0), F(1), F(2), F(3), F(4));
    if (t == "fffuu") return qmSendResult(context, handle, method, types, F(0), F(1), F(2), U(3), U(4));
    if (t == "**uuu") return qmSendResult(context, handle, method, types, S(0), S(1), U(2), U(3), U(4));
    if (t == "***uu") return qmSendResult(context, handle, method, types, S(0), S(1), S(2), U(3), U(4));
    if (t == "*uuuuu") return qmSendResult(context, handle, method, types, S(0), U(1), U(2), U(3), U(4), U(5));
    if (t == "uuffff") return qmSendResult(context, handle, method, types, U(0), U(1), F(2), F(3), F(4), F(5));
    if (t == "uuuuuu") return qmSendResult(context, handle, method, types, U(0), U(1), U(2), U(3), U(4), U(5));
    if (t == "ffffff") return qmSendResult(context, handle, method, types, F(0), F(1), F(2), F(3), F(4), F(5));
    if (t == "fffffff") return qmSendResult(context, handle, method, types, F(0), F(1), F(2), F(3), F(4), F(5), F(6));
    if (t == "uuuuuuu") return qmSendResult(context, handle, method, types, U(0), U(1), U(2), U(3), U(4), U(5), U(6));
    if (t == "uffffffff")
      return qmSendResult(context, handle, method, types, U(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8));
    if (t == "uffffff*u")
      return qmSendResult(context, handle, method, types, U(0), F(1), F(2), F(3), F(4), F(5), F(6), S(7), U(8));
    return -1;  // not reached: IsSendable admits only the forms above
  }
};

}  // namespace

// Anything neither integer nor real is taken as text, so 3u, 0.5 and "a" give "uf*" and no
// arguments give an empty string.
std::string QmEngineCaller::BuildArgFormatString(const QmArgs& args) {
  std::string types;
  for (const QmSimpleObject& a : args) {
    if (a.GetDataType() == QmSimpleObject::kInteger) types += 'u';
    else if (a.GetDataType() == QmSimpleObject::kReal) types += 'f';
    else types += '*';
  }
  return types;
}

bool QmEngineCaller::IsSendable(const std::string& types) {
  // The letters of a short string are not checked; BuildArgFormatString produces only u, f and *,
  // and Short covers their combinations.
  if (types.size() <= 4) return true;
  for (const char* form : kLongForms)
    if (types == form) return true;
  return false;
}

int QmEngineCaller::Call(qmHandle handle, unsigned methodId, const QmArgs& args) {
  const std::string types = BuildArgFormatString(args);
  if (!IsSendable(types)) {
    debug::LogError("Shell", "No call sends the argument types \"%s\"", types.c_str());
    m_resultType = QM_RESULT_NONE;
    return -1;
  }
  const Send send{m_context, handle, methodId, types.c_str(), args};
  const int result = args.size() <= 4 ? send.Short() : send.Long();
  // A negative result means failure and clears the type, so a stale one is not reported. The
  // caller sees 0 for success, 1 for a failed send and -1 when nothing was sent.
  m_resultType = result < 0 ? QM_RESULT_NONE : result;
  return result < 0 ? 1 : 0;
}

float QmEngineCaller::GetFloatResult() const {
  return static_cast<float>(qmGetf(m_context, m_context, QM_ATTR_RESULT));
}

float QmEngineCaller::GetFloatResult(qmHandle handle, unsigned key) const {
  return static_cast<float>(qmGetf(m_context, handle, key));
}

std::string QmEngineCaller::GetStringResult() const {
  const unsigned size = qmGetbsize(m_context, m_context, QM_ATTR_RESULT);
  if (size == 0) return "";
  if (size < 1024) {
    // Short texts, the common case, need no heap block.
    char buffer[1024] = {};
    // At most 1023 bytes go into the zeroed 1024, so the last byte stays zero; a size of 1024
    // already takes the heap path with 1025 bytes.
    qmGetb(m_context, m_context, QM_ATTR_RESULT, 1023, buffer);
    return buffer;
  }
  char* buffer = static_cast<char*>(mem::allocv(1, size + 1));
  std::memset(buffer, 0, size + 1);
  qmGetb(m_context, m_context, QM_ATTR_RESULT, size, buffer);
  // Copied up to the first zero byte before the buffer is freed.
  std::string text(buffer);
  mem::freev(buffer);
  return text;
}
