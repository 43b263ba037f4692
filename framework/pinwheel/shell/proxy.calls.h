#pragma once
// Small readers of call results for the proxies: each deletes the result
// object once its value is read. Main thread only.
#include <memory>
#include <string>
#include <string_view>

#include "framework/pinwheel/shell/qm.complex.object.h"

namespace shell {

// The object a call returned as an owning proxy, or null (failure, no result,
// a result of another kind).
std::unique_ptr<QmComplexObject> CallForObject(QmComplexObject& object, std::string_view method,
                                               const QmArgs& args = {});
// True with `value` set when the call gave a number (integer or real).
bool CallForNumber(QmComplexObject& object, std::string_view method, const QmArgs& args, double& value);

// Results read at once, before the autorelease pool's next flush, need no
// proxy and no reference of their own: the pool keeps them that long. These
// read them by handle, which saves a frame's camera reads two locked calls
// and a proxy per result.
//
// Components 1 to `count` (at most 4) of the vector the call returned; false
// when the call failed or gave something else.
bool CallForVector(QmComplexObject& object, std::string_view method, const QmArgs& args, double* v,
                   unsigned count);
// The number `result_method` gives on the object the call returned.
bool CallForObjectsNumber(QmComplexObject& object, std::string_view method, std::string_view result_method,
                          double& value);

}  // namespace shell
