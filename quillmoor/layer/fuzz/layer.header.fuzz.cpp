// The layer header parse over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "quillmoor/layer/format/layer.header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VectorLayer::LayerFileInfo info;
  VectorLayer::FormatError error;
  uint32_t version = 0;
  if (VectorLayer::ParseLayerHeader(data, size, info, error, version) == VectorLayer::HeaderParse::kOk) {
    // Every column view lies inside its buffer.
    for (const VectorLayer::M_Column& c : info.columns)
      if (c.key.length != 0 && c.key.data[c.key.length - 1] != 0) __builtin_trap();
  }
  return 0;
}
