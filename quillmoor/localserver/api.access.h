#pragma once
// What every qmLocalServer method does first: reach the server, or fail with
// the one error the scripts know for its absence.
#include "framework/core/global.h"
#include "interfaces/localserver.h"

namespace lsapi {
constexpr const char kNoServer[] = "Failed to access local server!";
}  // namespace lsapi

#define QM_NEED_SERVER(s)                     \
  ILocalServer* s = global::local_server;     \
  if (!s) return ctx->setError(lsapi::kNoServer)
