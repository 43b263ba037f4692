// The program's stand-in for making an area layer by name.
#include "quillmoor/layer/layer.capi.h"
#include "quillmoor/layer/layer.mgr.h"

extern "C" int qmDrapeAreaLayer(const char* name) {
  if (!name || !*name) return 0;
  VectorLayer::LayerMgr& mgr = VectorLayer::LayerMgr::Get();
  VectorLayer::Layer* layer = mgr.areas.create();
  layer->Bind(name);
  mgr.areas.enable(layer);
  return 1;
}
