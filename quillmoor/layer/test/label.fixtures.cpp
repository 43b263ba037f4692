/*
 * Test doubles that note each call and then hand it on unchanged to the real text filter or fader,
 * so a test can count the textures made and see what the animator was given.
 */
#include "quillmoor/layer/test/label.fixtures.h"

namespace layertest {

TextLabelFilter::TextLabelFilter(const char* font) {
  retain();
  setMode(nullptr, 0);
  setFont(nullptr, font);
}

managed_object_accessor<TextureX> TextLabelFilter::GenerateTexture(const IFeature* feature,
                                                                   VectorLayer::LabelStyle* style) {
  ++generated;
  return TextMobile::GenerateTexture(feature, style);
}

void FadeAnimator::Animate(VectorLayer::LabelStyle* style, ILabelRenderer* renderer, float presence, float highlight,
                           float age) const {
  // The quad is copied before the base call, because the fader changes it in place.
  calls.push_back(Call{*renderer, presence, highlight, age});
  Fader::Animate(style, renderer, presence, highlight, age);
}

}  // namespace layertest
