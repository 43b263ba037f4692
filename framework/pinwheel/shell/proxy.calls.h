#pragma once
// Small readers of call results for the proxies: each deletes the result
// object once its value is read. Main thread only.
#include <memory>
#include <string>

#include "framework/pinwheel/shell/qm.complex.object.h"

namespace shell {

// The object a call returned as an owning proxy, or null (failure, no result,
// a result of another kind).
std::unique_ptr<QmComplexObject> CallForObject(QmComplexObject& object, const std::string& method,
                                               const QmArgs& args = {});
// True with `value` set when the call gave a number (integer or real).
bool CallForNumber(QmComplexObject& object, const std::string& method, const QmArgs& args, double& value);

}  // namespace shell
