#pragma once
// The GL objects a node draws with, while the node pools still hold them for
// it: the tile texture of an imagery slot and the terrain vertex buffer.
// Each lookup marks the pool entry as just used. Main thread.
class IBufferObject;
class ITextureObject;
namespace base {
class ENode;
}

// The texture of imagery slot `slot` (0-2) of the node, or null when the
// slot has none or its pool entry went to another node.
ITextureObject* get_active_tx(const base::ENode* node, unsigned slot);
// The node's terrain vertex buffer, or null likewise.
IBufferObject* get_active_vb(const base::ENode* node);
