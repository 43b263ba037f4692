#include "framework/pinwheel/shell/proxy.calls.h"

namespace shell {

std::unique_ptr<QmComplexObject> CallForObject(QmComplexObject& object, const std::string& method,
                                               const QmArgs& args) {
  std::unique_ptr<QmObject> result(object.Call(method, args));
  if (!result || result->GetType() != QM_OBJ_TYPE_COMPLEX) return nullptr;
  return std::unique_ptr<QmComplexObject>(static_cast<QmComplexObject*>(result.release()));
}

bool CallForNumber(QmComplexObject& object, const std::string& method, const QmArgs& args, double& value) {
  std::unique_ptr<QmObject> result(object.Call(method, args));
  if (!result || result->GetType() != QM_OBJ_TYPE_SIMPLE) return false;
  const auto* simple = static_cast<const QmSimpleObject*>(result.get());
  if (simple->GetDataType() == QmSimpleObject::kInteger) {
    value = simple->GetInt();
    return true;
  }
  if (simple->GetDataType() == QmSimpleObject::kReal) {
    value = simple->GetFloat();
    return true;
  }
  return false;
}

}  // namespace shell
