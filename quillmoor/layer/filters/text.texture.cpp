/*
 * Turns label texts into textures that live in the device's label cache. Both texture functions
 * look their key up first and return a hit as it is; on a miss they have the fonts draw the
 * Unicode text into a bitmap in memory and upload that into an entry created under the key. The
 * state they share is the cache and the texture manager behind global::gl, and the font, which is
 * asked for a size with BeginRenderText before RenderText draws with that size.
 */
#include "quillmoor/layer/filters/text.texture.h"

#include <cstring>

#include "framework/core/global.h"
#include "framework/core/string/string.util.h"
#include "framework/image/image.h"
#include "interfaces/framework/font.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"

namespace VectorLayer {

namespace {

const char kFontPrefix[] = "framework/font.font2d://";
constexpr unsigned kRGBA = 2;

// Null while there is no device. The texture functions test for that before they call create on
// the result unchecked.
LabelTextures* Cache() { return global::gl ? global::gl->m_label_textures : nullptr; }

ITextureObject* Payload(const managed_object_accessor<TextureX>& handle) {
  return handle.entry() ? handle.entry()->payload : nullptr;
}

qm::string Unicode(const qm::string& text) { return core::StringUtil::ToUnicode(text, core::StringUtil::CodePage(1)); }

}  // namespace

IFont2D* FindLabelFont(const qm::string& spec) {
  if (!global::rscmgr) return nullptr;
  IResource* resource = global::rscmgr->Get(kFontPrefix + spec);
  IFont2D* font = dynamic_cast<IFont2D*>(resource);
  // The caller gets null for a resource of another kind and so could never release it; its
  // reference is given back here.
  if (resource && !font) resource->Release();
  return font;
}

qm::string BytesToText(const core::static_buffer& bytes) {
  if (!bytes.data || !bytes.length) return qm::string();
  const char* text = reinterpret_cast<const char*>(bytes.data);
  // The search stops at the length, so bytes without a zero are taken whole. The four bytes 'A',
  // 'b', 0, 'c' give "Ab".
  const void* zero = std::memchr(text, 0, bytes.length);
  return qm::string(text, zero ? static_cast<const char*>(zero) - text : bytes.length);
}

managed_object_accessor<TextureX> FindLabelTexture(const qm::string& key) {
  LabelTextures* cache = Cache();
  if (!cache) return managed_object_accessor<TextureX>();
  managed_object_accessor<TextureX> found = cache->get(key);
  if (found.entry()) found.entry()->last_use = cache->next_use();
  return found;
}

managed_object_accessor<TextureX> TextLabelTexture(const qm::string& key, const qm::string& text, IFont2D* font) {
  managed_object_accessor<TextureX> handle = FindLabelTexture(key);
  // A hit ignores the text and the font, so the key must differ wherever either of them does, or
  // one label would show another's texture.
  if (handle.entry() || !font || text.empty() || !Cache()) return handle;
  const qm::string utext = Unicode(text);
  // From here on each return is preceded by EndRenderText, to pair with this call.
  const Vector2<int> size = font->BeginRenderText(utext);
  // Nothing to draw (a text the font has no pixels for): no entry is taken,
  // so no recycled texture shows another label.
  if (size.x <= 0 || size.y <= 0) {
    font->EndRenderText();
    return managed_object_accessor<TextureX>();
  }
  handle = Cache()->create(key);
  ITextureObject* texture = Payload(handle);
  if (!texture) {
    font->EndRenderText();
    return managed_object_accessor<TextureX>();
  }
  image::Image bitmap;
  font->RenderText(size, utext, bitmap);
  texture->Create2D(kRGBA, size.x, size.y, 0);
  ITextureMgr* textures = global::gl->m_texture_mgr;
  // With alignment 1 the upload reads rows that follow each other without padding, whatever their
  // width in bytes. Afterwards 4, OpenGL's default, is put back for uploads elsewhere.
  textures->SetPixelStoreUnpackAlignment(1);
  texture->Load(bitmap, 0, 0);
  textures->SetPixelStoreUnpackAlignment(4);
  font->EndRenderText();
  return handle;
}

namespace {

// Copies `line` (RGBA rows, row 0 the bottom) into `out` with its bottom
// left corner at (x, y), clipped to `out`.
void Blit(const image::Image& line, image::Image& out, int x, int y) {
  if (line.Empty() || out.Empty()) return;
  const image::ImageInfo& from = line.GetImageInfo();
  const image::ImageInfo& to = out.GetImageInfo();
  // The copy below counts four bytes to a pixel, so a bitmap with other channels is left out
  // rather than misread.
  if (from.channels != 4 || x < 0 || y < 0) return;
  for (uint32_t r = 0; r < from.height && y + r < to.height; ++r) {
    const uint32_t columns = x + from.width <= to.width ? from.width : to.width - x;
    std::memcpy(out.Map(y + r) + size_t(x) * 4, line.Map(r), size_t(columns) * 4);
  }
}

}  // namespace

bool RenderTwoLines(const qm::string& first, IFont2D* first_font, const qm::string& second, IFont2D* second_font,
                    image::Image& out) {
  out.Reset();
  if (!first_font || !second_font) return false;
  const qm::string text1 = Unicode(first), text2 = Unicode(second);
  const Vector2<int> size1 = first_font->BeginRenderText(text1);
  const Vector2<int> size2 = second_font->BeginRenderText(text2);
  const int width = size2.x >= size1.x ? size2.x : size1.x;
  const int height = size1.y + size2.y;
  if (width <= 0 || height <= 0) return false;
  if (!out.Create(image::ImageInfo(width, height, 1, 4, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb)))
    return false;
  // The strips beside the narrower line are written by neither Blit, so they must be cleared
  // first.
  out.Clear();
  // Each line is copied before the next is rendered: the two fonts may be
  // one object, whose bitmap the next RenderText replaces.
  image::Image line;
  first_font->RenderText(size1, text1, line);
  Blit(line, out, (width - size1.x) / 2, size2.y);  // line 1 above line 2
  second_font->RenderText(size2, text2, line);
  Blit(line, out, (width - size2.x) / 2, 0);
  first_font->EndRenderText();
  second_font->EndRenderText();
  return true;
}

managed_object_accessor<TextureX> TwoLineLabelTexture(const qm::string& key, const qm::string& first,
                                                      IFont2D* first_font, const qm::string& second,
                                                      IFont2D* second_font) {
  managed_object_accessor<TextureX> handle = FindLabelTexture(key);
  if (handle.entry() || !first_font || !second_font || !Cache()) return handle;
  image::Image both;
  // The bitmap is finished before an entry is created, so a failed rendering takes nothing from
  // the cache.
  if (!RenderTwoLines(first, first_font, second, second_font, both)) return managed_object_accessor<TextureX>();
  handle = Cache()->create(key);
  ITextureObject* texture = Payload(handle);
  if (!texture) return managed_object_accessor<TextureX>();
  const image::ImageInfo& info = both.GetImageInfo();
  texture->Create2D(kRGBA, static_cast<int>(info.width), static_cast<int>(info.height), 0);
  ITextureMgr* textures = global::gl->m_texture_mgr;
  textures->SetPixelStoreUnpackAlignment(1);
  texture->Load(both, 0, 0);
  textures->SetPixelStoreUnpackAlignment(4);
  return handle;
}

}  // namespace VectorLayer
