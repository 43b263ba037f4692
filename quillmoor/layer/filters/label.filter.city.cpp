/*
 * Picks the text, fonts, colours and rectangle of a city label and returns the texture that
 * carries it. GenerateTexture reads the feature's columns, falls back where the name is empty,
 * requests a texture under a key made from the short id, and writes the style only once that
 * texture exists. The constructor takes the font references and the destructor gives them back.
 * Mode and rectangle come from the script setters and are read at each generation.
 */
#include "quillmoor/layer/filters/label.filter.city.h"

#include <cmath>

#include "framework/core/api/registry.h"
#include "framework/core/string/formatted.string.h"
#include "interfaces/framework/font.h"
#include "interfaces/framework/texture.h"
#include "interfaces/layer/feature.h"
#include "interfaces/layer/label.style.h"
#include "quillmoor/layer/filters/label.format.h"
#include "quillmoor/layer/filters/short.id.h"
#include "quillmoor/layer/filters/text.texture.h"

namespace LabelFilter {

namespace {

// The first five entries serve first lines by class, the next five second lines: class 2 uses
// entry 2 at size 14 and entry 7 at size 8.
const char* const kFontSpecs[2 * City::kClasses] = {
    "Arial Bold:18.antialiased.soft_shadow", "Arial Bold:16.antialiased.soft_shadow",
    "Arial Bold:14.antialiased.soft_shadow", "Arial Bold:12.antialiased.soft_shadow",
    "Arial Bold:10.antialiased.soft_shadow", "Arial Bold:8.antialiased.hard_shadow",
    "Arial Bold:8.antialiased.hard_shadow",  "Arial Bold:8.antialiased.hard_shadow",
    "Arial Bold:8.antialiased.hard_shadow",  "Arial Bold:8.antialiased.hard_shadow",
};
const uint32_t kForeground[City::kClasses] = {0xffffffffu, 0xff876cd8u, 0xff73b3e6u, 0xff6ad377u, 0xffe6d7cfu};
const uint32_t kBackground[City::kClasses] = {0, 0, 0, 0, 0};

constexpr unsigned kNameColumn = 4;
constexpr unsigned kSecondLineColumn = 5;
constexpr unsigned kClassColumn = 14;
constexpr unsigned kOneLineFont = 3;

}  // namespace

unsigned City::classTag = 0;
const char City::default_label[] = "<unlabelled>";

City::City() : ILabelFilter(classTag) {
  // A lookup may leave a null entry, which the destructor skips.
  for (unsigned i = 0; i < 2 * kClasses; ++i) m_fonts[i] = VectorLayer::FindLabelFont(kFontSpecs[i]);
}

City::~City() {
  for (IFont2D* font : m_fonts)
    if (font) font->Release();
}

unsigned City::ClassOf(double number) {
  if (!(number >= 0.0)) return 0;  // NaN too
  // The limit is tested before the cast, since casting a double too large for unsigned is
  // undefined. 3.7 gives class 3, and 4 or 250 gives 4, the last index of the colour tables.
  return number >= kClasses - 1 ? kClasses - 1 : static_cast<unsigned>(number);
}

// The handle must hold a texture, which GenerateTexture checks first. The box only limits: a 140
// by 16 texture in a 100 by 20 template gets 100 by 16, and a smaller one is not enlarged.
void City::Layout(managed_object_accessor<TextureX>& handle, VectorLayer::LabelStyle* style) const {
  const Vector2<int> size = handle.get()->GetInternalSize();
  float w = static_cast<float>(size.x), h = static_cast<float>(size.y);
  const float box_w = m_template.max.x - m_template.min.x, box_h = m_template.max.y - m_template.min.y;
  if (box_w < w) w = box_w;
  if (box_h < h) h = box_h;
  style->rect = AABR<float>::create(7, m_template.min, Vector2<float>(w, h));
}

managed_object_accessor<TextureX> City::GenerateTexture(const IFeature* feature, VectorLayer::LabelStyle* style) {
  if (!feature) return managed_object_accessor<TextureX>();
  const unsigned long short_id = VectorLayer::ShortId(feature->GetUUID());
  // Stays 0 if the column gives nothing, which makes the city class 0.
  double number = 0.0;
  feature->GetNum(kClassColumn, number);
  const unsigned city_class = ClassOf(number);
  // Mode 1 uses one font for all classes; the colours further down still follow the class.
  const unsigned font_index = m_mode == 1 ? kOneLineFont : city_class;
  IFont2D* first_font = m_fonts[font_index];
  IFont2D* second_font = m_fonts[font_index + kClasses];

  core::static_buffer bytes;
  feature->GetBin(kNameColumn, bytes);
  qm::string name = VectorLayer::BytesToText(bytes);
  // The name column comes first, then the feature's label, then the fixed text, so the name is not
  // empty from here on.
  if (name.empty()) name = VectorLayer::BytesToText(feature->GetLabel());
  if (name.empty()) name = default_label;

  qm::string second_line;
  // In mode 1 the second line stays empty, which selects the one-line texture below.
  if (m_mode != 1) {
    feature->GetBin(kSecondLineColumn, bytes);
    second_line = VectorLayer::BytesToText(bytes);
  }
  managed_object_accessor<TextureX> handle;
  if (second_line.empty()) {
    // The two layouts use different key prefixes, so a city's one-line and two-line textures do
    // not share a key.
    handle = VectorLayer::TextLabelTexture(core::FormattedString::Build("city:%lu", short_id), name, first_font);
  } else {
    handle =
        VectorLayer::TwoLineLabelTexture(core::FormattedString::Build("city2:%lu", short_id), name, first_font,
                                         VectorLayer::FormatTextArgument("(%s)", second_line.c_str()), second_font);
  }
  // A font missing on a miss gives no texture; the style is left as it was.
  if (!handle.get()) return managed_object_accessor<TextureX>();
  style->foreground = kForeground[city_class];
  style->background = kBackground[city_class];
  // Added to the flags, so bits already set on the style survive.
  style->flags |= VectorLayer::LabelStyle::kOverlap;
  Layout(handle, style);
  return handle;
}

// Only the value 1 has a meaning of its own; the rest behave like 0.
bool City::setMode(qmAPIContext*, unsigned mode) {
  m_mode = mode;
  return true;
}

bool City::setRect(qmAPIContext*, unsigned x, unsigned y, unsigned width, unsigned height) {
  // The arguments arrive unsigned but are meant as signed: 4294967286 becomes -10, so a rectangle
  // can start left of or below 0.
  const Vector2<float> at(static_cast<float>(static_cast<int32_t>(x)), static_cast<float>(static_cast<int32_t>(y)));
  const Vector2<float> size(static_cast<float>(static_cast<int32_t>(width)),
                            static_cast<float>(static_cast<int32_t>(height)));
  m_template = AABR<float>::create(0, at, size);
  return true;
}

void City::InitializeClass() {
  QM_METHOD(City, setMode, qmReturnNone, nullptr, "");
  QM_METHOD(City, setRect, qmReturnNone, nullptr, "");
}

}  // namespace LabelFilter
