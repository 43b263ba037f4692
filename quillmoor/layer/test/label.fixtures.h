#pragma once
// Two small stand-ins for the layers' label filters and animators, for tests:
// a filter that renders the feature's label text with the landed font into
// a real label texture, and an animator that fades the text with the
// label's presence. Made by the test (class id 0: the object model never
// frees them); main thread, a device bound.
#include <vector>

#include "interfaces/framework/font.h"
#include "interfaces/labeler.h"
#include "interfaces/layer/label.filters.h"
#include "interfaces/layer/label.style.h"

namespace layertest {

class TextLabelFilter : public VectorLayer::ILabelFilter {
 public:
  explicit TextLabelFilter(IFont2D* font) : ILabelFilter(0), m_font(font) {}
  uint32_t GetVersion() const override { return version; }
  // The texture's own size centred on the anchor, in the overlap test; a
  // text without a texture (empty) leaves the part pending.
  managed_object_accessor<TextureX> GenerateTexture(const IFeature* feature, VectorLayer::LabelStyle* style) override;

  uint32_t version = 1;
  int generated = 0;  // GenerateTexture calls

 private:
  IFont2D* m_font;
};

class FadeAnimator : public VectorLayer::ILabelAnimator {
 public:
  FadeAnimator() : ILabelAnimator(0) {}
  // Multiplies the foreground alpha by the presence weight, and notes the
  // quad it was given.
  void Animate(VectorLayer::LabelStyle* style, ILabelRenderer* renderer, float presence, float highlight,
               float age) const override;

  struct Call {
    ILabelRenderer quad;  // as it was handed in
    float presence, highlight, age;
  };
  mutable std::vector<Call> calls;
};

}  // namespace layertest
