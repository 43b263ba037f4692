/*
 * Registers the data model's script classes once per process; the C entry and C++ callers share
 * one flag.
 */
#include "quillmoor/base/base.h"

#include <atomic>

#include "framework/core/debug/log.h"
#include "quillmoor/base/base.capi.h"
#include "quillmoor/base/calibrator/calibrator.api.h"
#include "quillmoor/base/scripting/base.api.h"
#include "quillmoor/base/scripting/vertex.array.h"

namespace base {

namespace {
std::atomic<bool> g_started{false};
}

bool Initialize() {
  // Reads and sets the flag in one step, so of two racing callers only one registers.
  if (g_started.exchange(true)) return false;
  base_api_init();
  calibrator_api_init();
  // The vector layers start after this component and take vertex lists.
  vertex_array_api_init();
  debug::LogDebug("base", "Base component loaded (%s build: %s %s, revision: %s)\n", "Release", __DATE__, __TIME__,
                  "0000");
  return true;
}

// Leaves g_started set, so an Initialize after this still answers false and registers nothing.
void Shutdown() {}

}  // namespace base

extern "C" int qmInitBase(void) { return base::Initialize() ? 1 : 0; }
