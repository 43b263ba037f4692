#pragma once
// Turns a list of typed values into one qmSend on a context and reads the
// typed result back. Main thread only; holds no lock of its own (every
// exported entry takes the API lock for its own duration). Owns nothing but
// the context's handle word; the context itself belongs to QmApi.
#include <string>
#include <vector>

#include "framework/core/api/qmapi.h"
#include "framework/pinwheel/shell/qm.object.h"

typedef std::vector<QmSimpleObject> QmArgs;

class QmEngineCaller {
 public:
  explicit QmEngineCaller(qmHandle context) : m_context(context) {}
  virtual ~QmEngineCaller() = default;

  // 0 when the call succeeded; non-zero when it failed or its type string is
  // not one the bridge can send (then nothing is sent and the string logged).
  int Call(qmHandle handle, unsigned methodId, const QmArgs& args);
  static std::string BuildArgFormatString(const QmArgs& args);
  // True for the type strings Call can send.
  static bool IsSendable(const std::string& types);

  // The result type of the last Call, kept from its send (QM_RESULT_NONE
  // after a failure): every result read follows a Call through this caller.
  int GetResultType() const { return m_resultType; }
  unsigned GetIntegerResult() const { return qmGeti(m_context, m_context, QM_ATTR_RESULT); }
  // Reals are read back in single precision.
  float GetFloatResult() const;
  float GetFloatResult(qmHandle handle, unsigned key) const;
  std::string GetStringResult() const;

  qmHandle Context() const { return m_context; }

 private:
  qmHandle m_context;
  int m_resultType = QM_RESULT_NONE;
};
