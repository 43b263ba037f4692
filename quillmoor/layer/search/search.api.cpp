#include "quillmoor/layer/search/search.api.h"

#include "framework/core/api/registry.h"
#include "framework/core/system/memory.h"
#include "quillmoor/layer/feature/feature.h"

namespace {
// A feature made by a script: no layer, only a rank and a label.
qmClass* Feature_alloc() { return mem::pool_new<VectorLayer::Feature>(); }
}  // namespace

void search_api_init() {
  qmRegisterClass<VectorLayer::Feature>("qmFeature", &Feature_alloc);
}
