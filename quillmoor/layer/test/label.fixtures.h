#pragma once
// The layers' real text filter and fader as tests of labels use them, each
// counting or recording its calls: "qmLabelFilterTextMobile" in mode 0 with
// a font (green text, centred on the anchor) and "qmLabelAnimatorFader".
// Made by the test, each holding one reference on itself so the object
// model never frees them (their classes may be registered); main thread, a
// device bound and the fonts started.
#include <vector>

#include "interfaces/labeler.h"
#include "interfaces/layer/label.style.h"
#include "quillmoor/layer/filters/label.animators.h"
#include "quillmoor/layer/filters/label.filter.text.mobile.h"

namespace layertest {

class TextLabelFilter : public LabelFilter::TextMobile {
 public:
  // `font`: a font description, as "setFont" takes it.
  explicit TextLabelFilter(const char* font = "Arial:12");
  // The real filter's is always 1; tests change it to see parts made again.
  uint32_t GetVersion() const override { return version; }
  managed_object_accessor<TextureX> GenerateTexture(const IFeature* feature, VectorLayer::LabelStyle* style) override;

  uint32_t version = 1;
  int generated = 0;  // GenerateTexture calls
};

class FadeAnimator : public LabelAnimator::Fader {
 public:
  FadeAnimator() { retain(); }
  // Notes the quad as it was handed in, then fades it.
  void Animate(VectorLayer::LabelStyle* style, ILabelRenderer* renderer, float presence, float highlight,
               float age) const override;

  struct Call {
    ILabelRenderer quad;  // as it was handed in
    float presence, highlight, age;
  };
  mutable std::vector<Call> calls;
};

}  // namespace layertest
