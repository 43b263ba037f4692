#pragma once
// Receives a layer's header file from the tile server: the bytes are copied
// on the post-processing thread; on the main thread Complete gives the load
// slot back and hands the copy to the layer, if the layer is still the one
// that asked (not destroyed, released or bound anew meanwhile). Made by the
// layer with mem::make; the server owns and frees it after Complete.
#include <cstdint>

#include "framework/generic/containers.h"
#include "interfaces/postprocessor.h"

namespace VectorLayer {

class Layer;

class LayerProcessor : public IPostProcessor {
 public:
  LayerProcessor(Layer* layer, uint64_t generation) : m_layer(layer), m_generation(generation) {}
  void PostProcess(const TileHeader& header, const void* data, unsigned size) override;
  void Complete(unsigned result) override;

 private:
  Layer* m_layer;
  uint64_t m_generation;
  uint32_t m_version = 0;
  qm::string m_bytes;
};

}  // namespace VectorLayer
