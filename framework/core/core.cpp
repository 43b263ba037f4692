/*
 * Brings the core component up once per process and empties its pools at the end. The start flag
 * is never reset, so starting again after a shutdown does nothing.
 */
#include "framework/core/core.h"

#include <atomic>

#include "framework/core/api/qmapi.h"
#include "framework/core/debug/log.h"
#include "framework/core/port/port.api.h"
#include "framework/core/system/date.api.h"
#include "framework/core/system/main.thread.h"
#include "framework/core/system/memory.h"
#include "framework/core/system/timer.h"
#include "framework/core/util/uuid.h"

namespace core {

const char* const kVersion = "1.0.0000 Beta";

namespace {
std::atomic<bool> g_started{false};
}

bool Initialize(unsigned) {
  // The exchange lets exactly one caller through, even when several threads call at once.
  if (g_started.exchange(true)) return false;
  SetMainThread();
  Timer::Initialize();
  // The registrations follow the order of the class numbers in core.h, 9 to 15.
  qmUUID::registerAPI();
  timer_api_init();
  port_api_init();
  debug::LogDebug("core", "core component loaded (%s build: %s %s, revision: %s)\n", "Release", __DATE__, __TIME__,
                  "0000");
  debug::LogInfo("core", "Running version: %s\n", kVersion);
  return true;
}

void Shutdown() { mem::cleanup(); }

}  // namespace core

// Gives 0 for a repeated call too, so 0 does not mean that the core is unusable.
extern "C" int qmInitCore(void) { return core::Initialize(0) ? 1 : 0; }
