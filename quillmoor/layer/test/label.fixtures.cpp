#include "quillmoor/layer/test/label.fixtures.h"

#include "interfaces/framework/texture.h"
#include "interfaces/layer/feature.h"

namespace layertest {

managed_object_accessor<TextureX> TextLabelFilter::GenerateTexture(const IFeature* feature,
                                                                   VectorLayer::LabelStyle* style) {
  ++generated;
  const core::static_buffer& label = feature->GetLabel();
  uint32_t length = label.length;
  if (length && label.data[length - 1] == 0) --length;  // the stored terminating zero
  const qm::string text(reinterpret_cast<const char*>(label.data), length);
  managed_object_accessor<TextureX> texture;
  if (!text.empty()) texture = m_font->GetLabel(text);
  ITextureObject* made = texture.get();
  if (!made) {
    style->flags |= VectorLayer::LabelStyle::kPending;
    return texture;
  }
  const Vector2<int> size = made->GetInternalSize();
  style->rect = AABR<float>(-size.x / 2.0f, -size.y / 2.0f, size.x / 2.0f, size.y / 2.0f);
  style->flags = (style->flags | VectorLayer::LabelStyle::kOverlap) & ~uint32_t(VectorLayer::LabelStyle::kPending);
  return texture;
}

void FadeAnimator::Animate(VectorLayer::LabelStyle*, ILabelRenderer* renderer, float presence, float highlight,
                           float age) const {
  calls.push_back(Call{*renderer, presence, highlight, age});
  renderer->foreground.w *= presence;
}

}  // namespace layertest
