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
  // The banner names a fixed build, so the library's bytes do not depend on
  // when it was compiled.
  debug::LogDebug("quillmoor", "Quillmoor component loaded (%s build: %s %s, revision: %s)\n", "Release", "Aug 13 2008",
                  "15:48:38", "0000");
  return true;
}

void Shutdown() {}

}  // namespace client

extern "C" int qmInitClient(void) { return client::Initialize() ? 1 : 0; }
