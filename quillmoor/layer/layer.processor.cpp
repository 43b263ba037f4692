/*
 * Carries a header download from PostProcess to Complete through m_bytes and m_version; a download
 * without data leaves them empty and 0.
 */
#include "quillmoor/layer/layer.processor.h"

#include "interfaces/tile.header.h"
#include "quillmoor/layer/layer.load.queue.h"
#include "quillmoor/layer/vector.layer.h"

namespace VectorLayer {

void LayerProcessor::PostProcess(const TileHeader& header, const void* data, unsigned size) {
  if (!data || size == 0) return;
  m_version = header.GetVersion();
  m_bytes.assign(static_cast<const char*>(data), size);
}

void LayerProcessor::Complete(unsigned result) {
  // Given back before the layer check, so a stale request frees its slot too.
  CurrentLoadQueue().GiveSlot();
  if (Layer::IsCurrent(m_layer, m_generation)) m_layer->SetupHeader(m_bytes.data(), m_bytes.size(), m_version, result);
  m_bytes.clear();
}

}  // namespace VectorLayer
