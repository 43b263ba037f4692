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
  if (resource && !font) resource->Release();
  return font;
}

qm::string BytesToText(const core::static_buffer& bytes) {
  if (!bytes.data || !bytes.length) return qm::string();
  const char* text = reinterpret_cast<const char*>(bytes.data);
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
  if (handle.entry() || !font || text.empty() || !Cache()) return handle;
  handle = Cache()->create(key);
  ITextureObject* texture = Payload(handle);
  if (!texture) return managed_object_accessor<TextureX>();
  const qm::string utext = Unicode(text);
  const Vector2<int> size = font->BeginRenderText(utext);
  image::Image bitmap;
  font->RenderText(size, utext, bitmap);
  texture->Create2D(kRGBA, size.x, size.y, 0);
  ITextureMgr* textures = global::gl->m_texture_mgr;
  textures->SetPixelStoreUnpackAlignment(1);
  texture->Load(bitmap, 0, 0);
  textures->SetPixelStoreUnpackAlignment(4);
  font->EndRenderText();
  return handle;
}

managed_object_accessor<TextureX> TwoLineLabelTexture(const qm::string& key, const qm::string& first,
                                                      IFont2D* first_font, const qm::string& second,
                                                      IFont2D* second_font) {
  managed_object_accessor<TextureX> handle = FindLabelTexture(key);
  if (handle.entry() || !first_font || !second_font || !Cache()) return handle;
  handle = Cache()->create(key);
  ITextureObject* texture = Payload(handle);
  if (!texture) return managed_object_accessor<TextureX>();
  const qm::string text1 = Unicode(first), text2 = Unicode(second);
  const Vector2<int> size1 = first_font->BeginRenderText(text1);
  const Vector2<int> size2 = second_font->BeginRenderText(text2);
  const int width = size2.x >= size1.x ? size2.x : size1.x;
  const int height = size1.y + size2.y;
  const int offset1 = size1.x < width ? (width - size1.x) / 2 : 0;
  const int offset2 = size2.x < width ? (width - size2.x) / 2 : 0;
  image::Image blank;
  blank.Create(image::ImageInfo(width, height, 1, 4, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb));
  blank.Clear();
  texture->Create2D(kRGBA, width, height, 0);
  ITextureMgr* textures = global::gl->m_texture_mgr;
  textures->SetPixelStoreUnpackAlignment(1);
  if (!blank.Empty()) texture->Load(blank, 0, 0);
  // Each line is uploaded before the next is rendered: the two fonts may be
  // one object, whose bitmap the next RenderText replaces.
  image::Image line;
  first_font->RenderText(size1, text1, line);
  if (!line.Empty()) texture->Load(line, offset1, size2.y);  // line 1 above line 2
  second_font->RenderText(size2, text2, line);
  if (!line.Empty()) texture->Load(line, offset2, 0);
  textures->SetPixelStoreUnpackAlignment(4);
  first_font->EndRenderText();
  second_font->EndRenderText();
  return handle;
}

}  // namespace VectorLayer
