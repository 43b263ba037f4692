// The server's tile load operations: they make a pooled request and start
// it; a refused request is finished at once, so the processor always gets
// its one Complete.
#include "framework/core/system/memory.h"
#include "interfaces/postprocessor.h"
#include "quillmoor/base/imagery/eif.format.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/localserver/requests/composite.request.h"
#include "quillmoor/localserver/localserver.h"
#include "quillmoor/localserver/requests/tile.request.h"

namespace server {

namespace {

void Refuse(IPostProcessor* processor) {
  if (!processor) return;
  processor->Complete(static_cast<unsigned>(TileResult::Cancelled));
  void* block = dynamic_cast<void*>(processor);
  processor->~IPostProcessor();
  mem::free(block);
}

void StartOrFinish(ILocalServerRequest* request) {
  if (!request->Start()) {
    request->Finish();
    DestroyRequest(request);
  }
}

}  // namespace

void LocalServer::LoadImagery(base::Node* node, unsigned stack, bool terrain, IPostProcessor* processor,
                              bool composite) {
  if (IsPaused() || !node) {
    Refuse(processor);
    return;
  }
  ImageInfo info;
  info.uid = node->m_id;
  info.depth = node->m_level;
  info.stack = stack;
  info.format = terrain ? unsigned(base::Eif::kTerrain) : GetImageryFormat();
  // Terrain tiles are not composited: they come as plain tiles of the whole stack.
  if (composite && !terrain) {
    StartOrFinish(mem::pool_new<LocalCompositeRequest>(node, info, processor));
  } else {
    StartOrFinish(mem::pool_new<LocalImageryRequest>(node, info, 0u, false, processor));
  }
}

void LocalServer::LoadLayer(base::Node* node, const qm::string& layer, unsigned min_version, bool refresh,
                            IPostProcessor* processor) {
  if (IsPaused() || !node) {
    Refuse(processor);
    return;
  }
  LayerInfo info(layer, node->m_id, node->m_level);
  StartOrFinish(mem::pool_new<LocalLayerRequest>(node, info, min_version, refresh, processor));
}

void LocalServer::LoadLayerHeader(const qm::string& layer, unsigned min_version, bool refresh,
                                  IPostProcessor* processor) {
  LayerInfo info(layer, kHeaderUid, 0);
  StartOrFinish(mem::pool_new<LocalLayerRequest>(info, min_version, refresh, processor));
}

}  // namespace server
