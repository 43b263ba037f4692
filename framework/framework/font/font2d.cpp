/*
 * A font is set up from a description string, then turns texts into textures through GetLabel. A
 * label is looked up in the shared cache under the font's id and the text; on a miss it is
 * measured, rasterised into m_pixels, uploaded and the pixels freed. Setup must come first, since
 * it supplies the id that keeps the labels of different fonts apart.
 */
#include "framework/framework/font/font2d.h"

#include <cmath>
#include <cstdlib>

#include "framework/core/global.h"
#include "framework/core/string/formatted.string.h"
#include "framework/core/string/string.util.h"
#include "framework/core/system/memory.h"
#include "framework/framework/font/font.mgr.h"
#include "framework/image/image.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"

namespace font {

namespace {
// Point sizes past this are nonsense; the parsed value is clamped so the
// conversion stays defined.
constexpr double kLargestSize = 4096.0;
}  // namespace

// Splits at the first colon: "Arial:10.bold.cleartype" gives face "Arial", size 10, kBold and
// antialias 2. Without a colon the whole text is the face and the defaults stand.
FontDescription ParseFontDescription(const qm::string& description) {
  FontDescription out;
  if (description.empty()) return out;
  const size_t colon = description.find(':');
  if (colon == qm::string::npos) {
    out.face = description;
    return out;
  }
  out.face = description.substr(0, colon);
  const qm::string rest = description.substr(colon + 1);
  double size = std::strtod(rest.c_str(), nullptr);
  // strtod accepts "nan", which would pass both comparisons below and make the conversion to int
  // undefined.
  if (std::isnan(size)) size = 0.0;
  if (size > kLargestSize) size = kLargestSize;
  if (size < -kLargestSize) size = -kLargestSize;
  out.size = static_cast<int>(size);
  static const struct {
    const char* text;
    unsigned flag;
  } styles[] = {{".bold", FontDescription::kBold},
                {".italic", FontDescription::kItalic},
                {".underline", FontDescription::kUnderline},
                {".strikeout", FontDescription::kStrikeout},
                {".opaque", FontDescription::kOpaque}};
  for (const auto& style : styles)
    if (rest.find(style.text) != qm::string::npos) out.flags |= style.flag;
  // The stronger setting is tested first and wins when both words appear.
  if (rest.find(".cleartype") != qm::string::npos)
    out.antialias = 2;
  else if (rest.find(".antialiased") != qm::string::npos)
    out.antialias = 1;
  if (rest.find(".hard_shadow") != qm::string::npos)
    out.shadow = 1;
  else if (rest.find(".soft_shadow") != qm::string::npos)
    out.shadow = 2;
  if (rest.find(".no_shadow") != qm::string::npos) out.rim = false;
  return out;
}

// Font 7 and the text Ok give 7:"Ok", so equal texts in two fonts get separate entries.
qm::string LabelKey(uint64_t font_id, const qm::string& text) {
  return core::FormattedString::Build("%llu:\"%s\"", static_cast<unsigned long long>(font_id), text.c_str());
}

// Spreads each pixel's coverage into the alpha of its 3 x 3 neighbourhood. Colour stays untouched,
// so pixels beside a glyph turn dark and opaque. The loops leave out the outermost pixels, which
// keeps every neighbour inside the buffer.
void create_hard_shadow(unsigned char* pixels, int width, int height) {
  for (int y = 1; y + 1 < height; ++y) {
    for (int x = 1; x + 1 < width; ++x) {
      // Read from red while only alpha is written, so the rim stays one pixel wide instead of
      // feeding on itself.
      const unsigned char r = pixels[(static_cast<size_t>(y) * width + x) * 4];
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) pixels[(static_cast<size_t>(y + dy) * width + (x + dx)) * 4 + 3] |= r;
    }
  }
}

Font2D::~Font2D() { EndRenderText(); }

void Font2D::Setup(const qm::string& description) {
  m_id = FontMgr::NextFontId();
  m_description = ParseFontDescription(description);
  // Every description draws in the one label face; its line height is the font's.
  FreeTypeFace* face = LabelFace();
  m_line_height = face ? GetSize("Ag", 2).y : 0;
  if (m_line_height <= 0) m_line_height = 1;  // callers divide by it
}

// Returns an empty accessor when there is no OpenGL object or no cache. The caller gets the same
// kind of accessor for a hit and for a new label.
managed_object_accessor<TextureX> Font2D::GetLabel(const qm::string& text) {
  LabelTextures* cache = global::gl ? global::gl->m_label_textures : nullptr;
  if (!cache) return managed_object_accessor<TextureX>();
  const qm::string key = LabelKey(m_id, text);
  managed_object_accessor<TextureX> label = cache->get(key);
  if (label.entry()) {
    // Marks the entry as just used, in the cache's own running count.
    label.entry()->last_use = cache->next_use();
    return label;
  }
  label = cache->create(key);
  ITextureObject* texture = label.entry() ? label.entry()->payload : nullptr;
  if (!texture) return label;
  // Only the drawing uses the converted text; the key above was built from the text as given.
  const qm::string utext = core::StringUtil::ToUnicode(text, core::StringUtil::CodePage(1));
  const Vector2<int> size = BeginRenderText(utext);
  image::Image bitmap;
  RenderText(size, utext, bitmap);
  texture->Create2D(2, size.x, size.y, 0);
  ITextureMgr* textures = global::gl->m_texture_mgr;
  // The setting is shared by later uploads, so it is put back to 4 right after this one.
  textures->SetPixelStoreUnpackAlignment(1);
  texture->Load(bitmap, 0, 0);
  textures->SetPixelStoreUnpackAlignment(4);
  // Must follow Load, because bitmap was created over m_pixels.
  EndRenderText();
  return label;
}

// Clearing the pointer keeps a later call, from RenderText or the destructor, from freeing the
// same block twice.
void Font2D::EndRenderText() {
  mem::freev(m_pixels);
  m_pixels = nullptr;
}

}  // namespace font
