#pragma once
// A feature's label as the label filters make it and the labelers draw it:
// one part per label filter of the feature's layer, each with its style,
// its texture and the animator that moves it while it is drawn. The parts
// live in the layers' shared pool of label slots (VectorLayer::Layer);
// main thread only.
#include <cstdint>

#include "framework/generic/containers.h"
#include "framework/generic/math/aabr.h"
#include "interfaces/framework/label.cache.h"

namespace VectorLayer {

class ILabelAnimator;

// The style of one label part, filled by its label filter. Colours are
// packed: red in bits 0-7 up to alpha in bits 24-31.
struct LabelStyle {
  enum Flags : uint32_t {
    kOwnTransform = 1u << 0,  // keeps the label's matrix, not the first part's animated one
    kNoDepthTest = 1u << 1,
    kOverlap = 1u << 2,       // takes part in the point labeler's overlap test
    kPending = 1u << 3,       // the texture is missing or still loading
    kOpaque = 1u << 4,        // drawn without blending and alpha test
    kPointer = 1u << 5,       // a hit target for the pointer
  };

  uint32_t flags = kPointer;
  uint32_t background = 0;
  uint32_t foreground = 0xffffffffu;
  float aspect = 1.0f;              // width over height of an image part
  AABR<float> rect{0, 0, 1, 1};     // label pixels around the anchor
  AABR<float> texture_rect{0, 0, 1, 1};
};

// One part: made by the filter of that version.
struct XLabel {
  uint32_t version = 0;
  LabelStyle style;
  managed_object_accessor<TextureX> texture;
  const ILabelAnimator* animator = nullptr;  // the layer's; not owned
};

// The parts of one feature's label, one per label filter.
struct AXLabel {
  qm::vector<XLabel> parts;
};

}  // namespace VectorLayer
