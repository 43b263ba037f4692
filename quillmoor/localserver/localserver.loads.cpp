// The server's load operations (tiles, layer headers, minimal stacks, local
// images, file downloads): they make a pooled request and start it; a
// refused request is finished at once, so the processor always gets its one
// Complete.
#include "quillmoor/localserver/localserver.h"
#include "framework/core/system/memory.h"
#include "interfaces/postprocessor.h"
#include "quillmoor/base/imagery/eif.format.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/localserver/requests/composite.request.h"
#include "quillmoor/localserver/requests/file.request.h"
#include "quillmoor/localserver/requests/image.request.h"
#include "quillmoor/localserver/requests/minstack.request.h"
#include "quillmoor/localserver/requests/tile.request.h"

namespace server {

void LocalServer::LoadImagery(base::Node* node, unsigned stack, bool terrain, IPostProcessor* processor,
                              bool composite) {
  // While paused, or without a node, no request is made, so the processor has to be cancelled
  // here: nothing later would report back to it.
  if (IsPaused() || !node) {
    CancelPostProcessor(processor);
    return;
  }
  ImageInfo info;
  info.uid = node->m_id;
  info.depth = node->m_level;
  info.stack = stack;
  // Terrain has one fixed format. Other imagery takes the format from the settings at this moment,
  // so a later change of the setting does not alter this info.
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
    CancelPostProcessor(processor);
    return;
  }
  LayerInfo info(layer, node->m_id, node->m_level);
  StartOrFinish(mem::pool_new<LocalLayerRequest>(node, info, min_version, refresh, processor));
}

void LocalServer::LoadLayerHeader(const qm::string& layer, unsigned min_version, bool refresh,
                                  IPostProcessor* processor) {
  // A header belongs to no node, so kHeaderUid and level 0 stand where LoadLayer puts the node's
  // id and level. Unlike LoadLayer, this does not test the pause: the request goes to
  // StartOrFinish either way.
  LayerInfo info(layer, kHeaderUid, 0);
  StartOrFinish(mem::pool_new<LocalLayerRequest>(info, min_version, refresh, processor));
}

void LocalServer::LoadLocalImage(const qm::string& path, Callback callback, unsigned priority) {
  // An empty path ends here without a request, and the callback is not called.
  if (path.empty()) return;
  StartOrFinish(mem::pool_new<LocalImageRequest>(path, callback, priority));
}

void LocalServer::LoadLocalImage(const void* data, unsigned size, unsigned format, Callback callback,
                                 unsigned priority) {
  // Null or zero-sized data is dropped in the same way, without a call to the callback.
  if (!data || size == 0) return;
  // The format number is cast unchecked, so callers must pass a valid FileFmt value.
  StartOrFinish(
      mem::pool_new<LocalImageRequest>(data, size, static_cast<image::Image::FileFmt>(format), callback, priority));
}

void LocalServer::LoadMinimalStack(base::Node* node, const base::StackInfo& info, bool flag,
                                   IPostProcessor* processor) {
  // Started directly instead of through StartOrFinish. Neither the pause nor the node is tested
  // here, so LocalMinStackRequest receives the node as it came.
  mem::pool_new<LocalMinStackRequest>(node, info, flag, processor)->Start();
}

bool LocalServer::LoadFile(const qm::string& server, const qm::string& request, const qm::string& out,
                           Callback callback, IPostProcessor* processor) {
  // False means that no request was made and that neither callback nor processor was touched. True
  // says only that the request was handed on, not that the download succeeded.
  if (!IsInitialized()) return false;
  StartOrFinish(mem::pool_new<LocalFileRequest>(server, request, out, callback, processor));
  return true;
}

}  // namespace server
