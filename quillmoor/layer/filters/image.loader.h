#pragma once
// A JPEG label picture decoded by the local server off the main thread.
// The request owns a copy of the bytes (the feature may be refilled or
// destroyed meanwhile) and finds the label part again through the label
// slot's stamp when the decode ends, so a slot evicted or a part array grown
// in between is never written to. Made and completed on the main thread.
#include <cstdint>

#include "interfaces/framework/label.cache.h"
#include "interfaces/layer/feature.h"

namespace VectorLayer {

struct LabelStyle;

// Queues the decode of `bytes` (copied) for the texture of `texture`; sets
// the style's pending bit first. When the decode succeeds while the texture
// entry, the feature's label slot and the style's part all still stand,
// the picture is uploaded and the pending bit cleared. The completion may
// run inside this call. Nothing is queued without bytes or a server.
void RequestLabelImage(const void* bytes, uint32_t length, const managed_object_accessor<TextureX>& texture,
                       const IFeature* feature, LabelStyle* style);

// Decodes requested and not yet completed.
unsigned LabelImagesInFlight();
// Whether a decode completed since the last call (cleared by the call).
bool TakeLabelImageCompleted();

}  // namespace VectorLayer
