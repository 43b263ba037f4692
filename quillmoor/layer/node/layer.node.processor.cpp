/*
 * Decodes a received node tile into the processor's own fields, then reports refusals and capped
 * densification and hands the outcome to the layer. Complete reads what PostProcess stored, so it
 * must run second.
 */
#include "quillmoor/layer/node/layer.node.processor.h"

#include "framework/core/debug/log.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/layer/layer.load.queue.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/vector.layer.h"

namespace VectorLayer {

void LayerNodeProcessor::PostProcess(const TileHeader& header, const void* data, unsigned size) {
  // An empty answer leaves m_received false, so Complete logs no refusal for it but still passes
  // the load's result on.
  if (!data || size == 0) return;
  m_received = true;
  m_header = header;
  m_decode = DecodeNodeTile(m_snapshot, data, size, m_result, m_error);
}

void LayerNodeProcessor::Complete(unsigned result) {
  // Given back before the check below, or an answer for a binding that is gone would keep its
  // slot.
  CurrentLoadQueue().GiveSlot();
  if (!Layer::IsCurrent(m_layer, m_generation)) return;
  if (m_received && m_decode != TileDecode::kOk)
    debug::LogWarning("layer", "%s tile %llu refused (%s)!\n", m_snapshot.name.c_str(),
                      static_cast<unsigned long long>(m_snapshot.tile_id), m_error.Text().c_str());
  if (m_received && m_decode == TileDecode::kOk && m_result.densify_capped)
    debug::LogWarning("layer", "%s tile %llu: densification capped at %u points a segment and %zu a tile!\n",
                      m_snapshot.name.c_str(), static_cast<unsigned long long>(m_snapshot.tile_id),
                      kMaxSegmentPoints, kMaxNodeVertices);
  m_layer->CompleteNode(m_tile, m_child, m_header_version, result, m_header, m_result);
}

}  // namespace VectorLayer
