/*
 * Follows a node to its stack and on to the pool entry, and returns null as soon as one is missing
 * or no longer current; the buffer is touched only after that check.
 */
#include "quillmoor/client/planet/active.resources.h"

#include "quillmoor/base/node/enode.h"

ITextureObject* get_active_tx(const base::ENode* node, unsigned slot) {
  if (!node || slot > 2) return nullptr;
  base::ImageryMinimalStack* stack = node->imagery(slot);
  if (!stack || !base::CheckImagery(stack)) return nullptr;
  return stack->m_texture.get()->m_texture;
}

IBufferObject* get_active_vb(const base::ENode* node) {
  base::ElevationMinimalStack* stack = node ? node->elevation() : nullptr;
  if (!stack || !stack->m_buffer.is_current()) return nullptr;
  stack->m_buffer.touch();
  return stack->m_buffer.get()->m_buffer;
}
