/*
 * Turns one column of a feature, or its own label, into text, has it drawn in the script's font
 * and writes rectangle and colours into the style. MakeText chooses and formats the value, and
 * GenerateTexture keys the texture by the finished text, so features with equal text ask for the
 * same key. A format is checked against the kind in force when it is set, so scripts should call
 * setFormat before setFormatString. Setters answer true even when they ignore their input.
 */
#include "quillmoor/layer/filters/label.filter.default.h"

#include <cmath>

#include "framework/core/api/registry.h"
#include "framework/core/debug/log.h"
#include "interfaces/framework/font.h"
#include "interfaces/framework/texture.h"
#include "interfaces/layer/feature.h"
#include "interfaces/layer/label.style.h"
#include "quillmoor/layer/filters/label.format.h"
#include "quillmoor/layer/filters/packed.colour.h"
#include "quillmoor/layer/filters/text.texture.h"

namespace LabelFilter {

using VectorLayer::FormatFits;
using VectorLayer::kTextFromBytes;
using VectorLayer::kTextFromNumber;

unsigned Default::classTag = 0;

Default::~Default() {
  if (m_font) m_font->Release();
}

// An empty result means no label: GenerateTexture then returns an empty handle. That is the
// outcome for a null feature and for a kind that is neither bytes nor number.
qm::string Default::MakeText(const IFeature* feature) const {
  if (!feature) return qm::string();
  // The kind may have changed since the format was accepted: a format of the
  // other kind is left out.
  const bool use_format = !m_format.empty() && FormatFits(m_format.c_str(), m_kind);
  if (m_kind == kTextFromBytes) {
    core::static_buffer source;
    // The all-ones column stands for the feature's label instead of a numbered column.
    if (m_column == 0xffffffffu)
      source = feature->GetLabel();
    else
      feature->GetBin(m_column, source);
    // Leaves before formatting, so a format such as "(%s)" does not produce a bare "()" for a
    // feature without text.
    if (!source.data || !source.length) return qm::string();
    const qm::string text = VectorLayer::BytesToText(source);
    return use_format ? VectorLayer::FormatTextArgument(m_format.c_str(), text.c_str()) : text;
  }
  if (m_kind == kTextFromNumber) {
    double number = 0.0;
    feature->GetNum(m_column, number);
    // NaN and infinities show the default string as it is, without the format.
    if (!std::isfinite(number)) return m_default;
    // Without a usable format the number still shows.
    return VectorLayer::FormatNumberArgument(use_format ? m_format.c_str() : "%g", number);
  }
  return qm::string();
}

managed_object_accessor<TextureX> Default::GenerateTexture(const IFeature* feature, VectorLayer::LabelStyle* style) {
  const qm::string text = MakeText(feature);
  if (text.empty()) return managed_object_accessor<TextureX>();
  // The "dl" prefix keeps these keys apart from those of other filters, such as the city filter's
  // "city:".
  const qm::string key = VectorLayer::FormatTextArgument("dl%s", text.c_str());
  managed_object_accessor<TextureX> handle = VectorLayer::TextLabelTexture(key, text, m_font);
  ITextureObject* texture = handle.get();
  if (!texture) return managed_object_accessor<TextureX>();  // no font on a miss: the style stays
  const Vector2<int> size = texture->GetInternalSize();
  // The content size must be in place before compute_rect. It is overwritten for each label, so
  // between calls m_rect holds the size of the last one.
  m_rect.content_width = static_cast<uint32_t>(size.x);
  m_rect.content_height = static_cast<uint32_t>(size.y);
  style->rect = m_rect.compute_rect();
  style->background = m_background;
  style->foreground = m_foreground;
  return handle;
}

bool Default::setFont(qmAPIContext*, const char* spec) {
  if (!spec || !*spec) return true;
  // The new font is fetched before the old one is released, so naming the same font again does not
  // drop its last reference in between. A failed lookup leaves the filter without a font.
  IFont2D* font = VectorLayer::FindLabelFont(spec);
  if (m_font) m_font->Release();
  m_font = font;
  return true;
}

bool Default::setFormatString(qmAPIContext*, const char* format) {
  if (!format || !*format) return true;
  // The format is later applied to exactly one argument of the current kind, so one that expects
  // something else is refused here and the earlier format stays.
  if (!FormatFits(format, m_kind)) {
    debug::LogWarning("layer", "qmLabelFilterDefault: format \"%s\" does not take exactly one %s; kept \"%s\"\n",
                      format, m_kind == kTextFromNumber ? "number" : "text", m_format.c_str());
    return true;
  }
  m_format = format;
  return true;
}

bool Default::setDefaultString(qmAPIContext*, const char* text) {
  // An empty string is ignored, so a default once set can be replaced but not cleared.
  if (text && *text) m_default = text;
  return true;
}

bool Default::setNumericTransform(qmAPIContext*, double scale, double offset) {
  m_transform[0] = static_cast<float>(scale);
  m_transform[1] = static_cast<float>(offset);
  return true;
}

bool Default::setFormat(qmAPIContext*, unsigned kind) {
  // Only the low four bits count: 0x12 is kind 2. The stored format is not checked again here;
  // MakeText tests it against the new kind at each use.
  m_kind = kind & 0xfu;
  return true;
}

bool Default::setColumn(qmAPIContext*, unsigned column) {
  m_column = column;
  return true;
}

bool Default::setRect(qmAPIContext*, unsigned anchor, unsigned width_mode, unsigned height_mode, unsigned x, unsigned y,
                      unsigned width, unsigned height) {
  // Sets only the placement; the content size is filled in when a texture is generated.
  m_rect.Set(anchor, width_mode, height_mode, x, y, width, height);
  return true;
}

bool Default::setFgColor(qmAPIContext*, double red, double green, double blue, double alpha) {
  // Packed once here, so generating a label only copies the finished word into the style.
  m_foreground = VectorLayer::PackColour(float(red), float(green), float(blue), float(alpha));
  return true;
}

bool Default::setBgColor(qmAPIContext*, double red, double green, double blue, double alpha) {
  m_background = VectorLayer::PackColour(float(red), float(green), float(blue), float(alpha));
  return true;
}

void Default::InitializeClass() {
  QM_METHOD(Default, setFont, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setFormatString, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setDefaultString, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setNumericTransform, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setFormat, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setColumn, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setRect, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setFgColor, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setBgColor, qmReturnNone, nullptr, "");
}

}  // namespace LabelFilter
