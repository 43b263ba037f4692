/*
 * Starts the framework component by registering its scripting classes, once per process, and
 * offers that start as a C entry. A second C entry routes "Debug.Log" events to the system
 * object's DebugLog.
 */
#include "framework/framework/framework.h"

#include <atomic>

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "framework/framework/framework.capi.h"
#include "framework/framework/input/input.api.h"
#include "framework/framework/system/framework.api.h"
#include "framework/framework/system/system.h"
#include "framework/framework/video/video.api.h"
#include "framework/framework/window/widget.api.h"

namespace framework {

namespace {
std::atomic<bool> g_started{false};
}

bool Initialize() {
  // Setting the flag and reading its old value are one atomic step, so two racing callers cannot
  // both register. A false return means started, not necessarily finished.
  if (g_started.exchange(true)) return false;
  // Class ids follow this order: the system's classes, the widget, input,
  // then video.
  framework_api_init();
  window_api_init();
  input_api_init();
  video_api_init();
  debug::LogDebug("framework", "framework component loaded (%s build: %s %s, revision: %s)\n", "Release", __DATE__,
                  __TIME__, "0000");
  return true;
}

void Shutdown() {}

}  // namespace framework

extern "C" int qmInitFramework(void) { return framework::Initialize() ? 1 : 0; }

extern "C" void qmSubscribeDebugJournal(void) {
  System& sys = GetSystem();
  // global::event_mgr is used unchecked and must exist by now.
  global::event_mgr->Subscribe("Debug.Log", Callback(&sys, &System::DebugLog, handle::Handle()), 0);
}
