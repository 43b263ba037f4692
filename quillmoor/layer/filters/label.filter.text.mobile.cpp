/*
 * Turns a feature's label into a text texture and writes the colours, overlap flag and rectangle
 * to draw it with. GenerateTexture yields an empty handle until setFont has found a font. The
 * filter owns one font reference, which setFont swaps and the destructor releases.
 */
#include "quillmoor/layer/filters/label.filter.text.mobile.h"

#include "framework/core/api/registry.h"
#include "interfaces/framework/font.h"
#include "interfaces/framework/texture.h"
#include "interfaces/layer/feature.h"
#include "interfaces/layer/label.style.h"
#include "quillmoor/layer/filters/label.format.h"
#include "quillmoor/layer/filters/text.texture.h"

namespace LabelFilter {

unsigned TextMobile::classTag = 0;

TextMobile::~TextMobile() {
  if (m_font) m_font->Release();
}

managed_object_accessor<TextureX> TextMobile::GenerateTexture(const IFeature* feature, VectorLayer::LabelStyle* style) {
  if (!feature || !m_font) return managed_object_accessor<TextureX>();
  const qm::string text = VectorLayer::BytesToText(feature->GetLabel());
  if (text.empty()) return managed_object_accessor<TextureX>();
  // The key scheme of qmLabelFilterDefault: equal texts share a texture.
  const qm::string key = VectorLayer::FormatTextArgument("dl%s", text.c_str());
  managed_object_accessor<TextureX> handle = VectorLayer::TextLabelTexture(key, text, m_font);
  ITextureObject* texture = handle.get();
  if (!texture) return managed_object_accessor<TextureX>();
  const Vector2<int> size = texture->GetInternalSize();
  // m_rect serves every feature this filter draws, so the content size is refreshed before
  // compute_rect(); otherwise the previous text's size would still be in it.
  m_rect.content_width = static_cast<uint32_t>(size.x);
  m_rect.content_height = static_cast<uint32_t>(size.y);
  style->flags |= VectorLayer::LabelStyle::kOverlap;
  // A mode of 2 or more matches neither branch and leaves the style's colours as they came in.
  if (m_mode == 0) {
    style->background = 0;
    style->foreground = 0xffaaffaau;
  } else if (m_mode == 1) {
    style->background = 0;
    style->foreground = 0xffffffffu;
  }
  style->rect = m_rect.compute_rect();
  return handle;
}

bool TextMobile::setMode(qmAPIContext*, unsigned mode) {
  m_mode = mode;
  return true;
}

bool TextMobile::setFont(qmAPIContext*, const char* spec) {
  // A null or empty spec keeps the current font and still reports success.
  if (!spec || !*spec) return true;
  // The new font is fetched before the old one is released, so asking again for the font already
  // held cannot drop its last reference in between. A null result replaces the old font too.
  IFont2D* font = VectorLayer::FindLabelFont(spec);
  if (m_font) m_font->Release();
  m_font = font;
  return true;
}

bool TextMobile::setRect(qmAPIContext*, unsigned anchor, unsigned width_mode, unsigned height_mode, unsigned x,
                         unsigned y, unsigned width, unsigned height) {
  m_rect.Set(anchor, width_mode, height_mode, x, y, width, height);
  return true;
}

void TextMobile::InitializeClass() {
  QM_METHOD(TextMobile, setMode, qmReturnNone, nullptr, "");
  QM_METHOD(TextMobile, setFont, qmReturnNone, nullptr, "");
  QM_METHOD(TextMobile, setRect, qmReturnNone, nullptr, "");
}

}  // namespace LabelFilter
