#include "quillmoor/client/client.h"

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "interfaces/resource.h"
#include "quillmoor/client/client.capi.h"
#include "quillmoor/client/quillmoor.h"
#include "quillmoor/client/scripting/client.api.h"
#include "quillmoor/client/ui/compass.controller.h"

namespace client {

bool Initialize() {
  if (global::active_quillmoor) return false;
  global::active_quillmoor = mem::make<Quillmoor>();
  if (global::rscmgr) global::rscmgr->Add("client://", global::active_quillmoor);
  // As a module too: loading "client" by name finds the client controller.
  if (global::rscmgr) global::rscmgr->Add("component://client", global::active_quillmoor);
  // The navigation overlay: a second controller a widget can take by name.
  global::compass_controller = mem::make<CompassController>();
  if (global::rscmgr) global::rscmgr->Add("compass://", global::compass_controller);
  quillmoor_api_init();
  debug::LogDebug("quillmoor", "Quillmoor component loaded (%s build: %s %s, revision: %s)\n", "Release", __DATE__,
                  __TIME__, "0000");
  return true;
}

void Shutdown() {}

}  // namespace client

extern "C" int qmInitClient(void) { return client::Initialize() ? 1 : 0; }
