#include "framework/framework/framework.h"

#include <atomic>

#include "framework/core/debug/log.h"
#include "framework/framework/framework.capi.h"
#include "framework/framework/video/video.api.h"

namespace framework {

namespace {
std::atomic<bool> g_started{false};
}

bool Initialize() {
  if (g_started.exchange(true)) return false;
  // The scripting classes (qmFramework, qmPerfMon, qmWidget, the input and
  // video classes) register here, in that order, as they arrive.
  video_api_init();
  debug::LogDebug("framework", "framework component loaded (%s build: %s %s, revision: %s)\n", "Release", __DATE__,
                  __TIME__, "0000");
  return true;
}

void Shutdown() {}

}  // namespace framework

extern "C" int qmInitFramework(void) { return framework::Initialize() ? 1 : 0; }
