#include "quillmoor/layer/scripting/layer.api.h"

#include "framework/core/api/registry.h"
#include "framework/core/system/memory.h"

unsigned qmDataLayer::classTag = 0;

namespace {
qmClass* DataLayer_alloc() { return mem::pool_new<qmDataLayer>(); }
}  // namespace

void qmDataLayer::InitializeClass() {}

void layer_api_init() { qmRegisterClass<qmDataLayer>("qmDataLayer", &DataLayer_alloc); }
