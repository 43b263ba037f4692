#pragma once
// Receives one node tile of a layer from the tile server. PostProcess (the
// server's post-processing thread) decodes the bytes against a snapshot of
// the layer taken when the load was issued, into a private result; Complete
// (main thread) gives the load slot back and, when the layer is still in
// the binding that asked and the parent node is still on the parent tile,
// puts the result into the tree. Made by the layer with mem::make; the
// server owns and frees it after Complete.
#include <cstdint>

#include "interfaces/postprocessor.h"
#include "interfaces/tile.header.h"
#include "quillmoor/layer/format/node.tile.h"

namespace base {
class Node;
}

namespace VectorLayer {

class Layer;

class LayerNodeProcessor : public IPostProcessor {
 public:
  // `child` 4 for the root.
  LayerNodeProcessor(Layer* layer, uint64_t generation, base::Node* tile, unsigned child, uint32_t header_version,
                     TileSnapshot snapshot)
      : m_layer(layer),
        m_generation(generation),
        m_tile(tile),
        m_child(child),
        m_header_version(header_version),
        m_snapshot(std::move(snapshot)) {}
  void PostProcess(const TileHeader& header, const void* data, unsigned size) override;
  void Complete(unsigned result) override;

  static constexpr unsigned kRoot = 4;

 private:
  Layer* m_layer;
  uint64_t m_generation;
  base::Node* m_tile;  // pinned by the server while the request runs
  unsigned m_child;
  uint32_t m_header_version;
  TileSnapshot m_snapshot;
  bool m_received = false;
  TileHeader m_header;
  TileDecode m_decode = TileDecode::kCorrupt;
  FormatError m_error;
  DecodedTile m_result;
};

}  // namespace VectorLayer
