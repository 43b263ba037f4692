/*
 * Turns a call by method name into one typed answer. CallForObject and CallForNumber take the
 * result as an owned proxy, which the first hands on and the second deletes after reading.
 * CallForVector and CallForObjectsNumber instead read a borrowed handle through the object's own
 * caller, so they must finish before the pool is flushed.
 */
#include "framework/pinwheel/shell/proxy.calls.h"

namespace shell {

std::unique_ptr<QmComplexObject> CallForObject(QmComplexObject& object, std::string_view method,
                                               const QmArgs& args) {
  std::unique_ptr<QmObject> result(object.Call(method, args));
  if (!result || result->GetType() != QM_OBJ_TYPE_COMPLEX) return nullptr;
  // Ownership moves only after the kind check; a result of another kind is still held by `result`
  // and deleted on return.
  return std::unique_ptr<QmComplexObject>(static_cast<QmComplexObject*>(result.release()));
}

bool CallForNumber(QmComplexObject& object, std::string_view method, const QmArgs& args, double& value) {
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

namespace {

// The handle and class of the object the call returned, borrowed from the
// pool; 0 when the call failed or gave no object.
qmHandle CallForBorrowed(QmComplexObject& object, std::string_view method, const QmArgs& args, unsigned& class_id) {
  QmEngineCaller& caller = *object.Caller();
  if (!object.Send(method, args) || caller.GetResultType() != QM_RESULT_OBJECT) return 0;
  // Copied out of the caller before the catalogue is consulted, so the handle no longer depends on
  // the caller's current result.
  const qmHandle handle = caller.GetIntegerResult();
  class_id = handle ? object.ClassDB()->GetObjectClassID(handle) : 0;
  return class_id ? handle : 0;
}

}  // namespace

bool CallForVector(QmComplexObject& object, std::string_view method, const QmArgs& args, double* v,
                   unsigned count) {
  unsigned class_id = 0;
  const qmHandle vector = CallForBorrowed(object, method, args, class_id);
  if (!vector || object.ClassDB()->GetClassName(class_id) != "qmVector") return false;
  // Components count from 1: with `count` 3, components 1 to 3 land in v[0] to v[2]. A failed call
  // leaves `v` as it was.
  for (unsigned k = 0; k < count && k < 4; ++k) v[k] = object.Caller()->GetFloatResult(vector, k + 1);
  return true;
}

bool CallForObjectsNumber(QmComplexObject& object, std::string_view method, std::string_view result_method,
                          double& value) {
  unsigned class_id = 0;
  const qmHandle result = CallForBorrowed(object, method, {}, class_id);
  if (!result) return false;
  const QmMethodIds& ids = object.ClassDB()->MethodIds(class_id);
  const auto id = ids.find(result_method);
  QmEngineCaller& caller = *object.Caller();
  // From here the caller reports the outcome of this second call, so the type and value read below
  // belong to `result_method`, not to the call that returned the object.
  if (id == ids.end() || caller.Call(result, id->second, {}) != 0) return false;
  if (caller.GetResultType() == QM_RESULT_FLOAT) {
    value = caller.GetFloatResult();
    return true;
  }
  if (caller.GetResultType() == QM_RESULT_INTEGER) {
    value = caller.GetIntegerResult();
    return true;
  }
  return false;
}

}  // namespace shell
