#include "quillmoor/layer/layer.h"

#include <atomic>

#include "framework/core/debug/log.h"
#include "quillmoor/layer/layer.capi.h"
#include "quillmoor/layer/scripting/layer.api.h"
#include "quillmoor/layer/search/search.api.h"
#include "quillmoor/layer/vector.layer.h"

namespace VectorLayer {

namespace {
std::atomic<bool> g_started{false};
}

bool Initialize() {
  if (g_started.exchange(true)) return false;
  // Lives for the process: features anywhere may hold accessors into it.
  Layer::feature_label_manager = new base::object_managerLM<AXLabel>(Layer::kLabelSlots);
  // Before any feature is made: an object of an unregistered class (id 0)
  // is never freed.
  layer_api_init();
  search_api_init();
  debug::LogDebug("layer", "Layer component loaded (%s build: %s %s, revision: %s)\n", "Release", __DATE__, __TIME__,
                  "0000");
  return true;
}

void Shutdown() {}

}  // namespace VectorLayer

extern "C" int qmInitLayers(void) { return VectorLayer::Initialize() ? 1 : 0; }
