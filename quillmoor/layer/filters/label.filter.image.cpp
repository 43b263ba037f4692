/*
 * Gives a label part its picture: a cached texture, plus the rectangle, flags and texture
 * coordinates to draw it with. Both GenerateTexture methods work out a cache key and look it up
 * first; on a miss they create an entry and fill it, by decoding at once or by handing JPEG bytes
 * to RequestLabelImage. A finalize step then copies the texture's size into m_rect and writes the
 * style. The script setters only store values for the next GenerateTexture to read; of setURL and
 * setColumn, the later call decides the source.
 */
#include "quillmoor/layer/filters/label.filter.image.h"

#include <cinttypes>
#include <cmath>
#include <set>

#include "framework/core/api/registry.h"
#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "framework/core/string/formatted.string.h"
#include "framework/image/image.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"
#include "interfaces/layer/feature.h"
#include "interfaces/layer/label.style.h"
#include "quillmoor/layer/filters/image.loader.h"
#include "quillmoor/layer/filters/short.id.h"
#include "quillmoor/layer/filters/text.texture.h"

namespace LabelFilter {

using VectorLayer::LabelStyle;

unsigned Image::classTag = 0;
unsigned ImageMobile::classTag = 0;

namespace {

constexpr unsigned kRGBA = 2;
constexpr uint32_t kNoCell = 0xffffffffu;
constexpr unsigned kPhotoColumn = 0;
constexpr unsigned kAspectColumn = 1;

// Main thread: the keys whose picture did not decode, each logged once.
std::set<qm::string>& LoggedKeys() {
  // Nothing erases keys, so a picture that fails again under the same key, after its entry was
  // dropped and made anew, is not logged twice.
  static std::set<qm::string> keys;
  return keys;
}

// The decoded picture into the entry's texture. A picture that did not
// decode leaves the texture empty (it draws nothing; a 0 x 0 upload would
// be a GL error) and is logged once per key.
void UploadPicture(const managed_object_accessor<TextureX>& handle, const image::Image& picture,
                   const qm::string& key) {
  // A handle without an entry comes from CreateEntry finding no cache; the caller still goes on to
  // finalize, with a size of 0 x 0.
  ITextureObject* texture = handle.entry() ? handle.entry()->payload : nullptr;
  if (!texture) return;
  if (picture.Empty()) {
    texture->Free();  // a recycled entry must not show its last picture
    if (LoggedKeys().insert(key).second)
      debug::LogWarning("layer", "label picture \"%s\" did not decode; the part draws nothing\n", key.c_str());
    return;
  }
  const image::ImageInfo& info = picture.GetImageInfo();
  texture->Create2D(kRGBA, static_cast<int>(info.width), static_cast<int>(info.height), 0);
  texture->Load(picture, 0, 0);
}

Vector2<int> SizeOf(managed_object_accessor<TextureX>& handle) {
  ITextureObject* texture = handle.get();
  return texture ? texture->GetInternalSize() : Vector2<int>(0, 0);
}

// Without the GL globals or their label cache this returns an empty handle, which UploadPicture
// and SizeOf both accept.
managed_object_accessor<TextureX> CreateEntry(const qm::string& key) {
  LabelTextures* cache = global::gl ? global::gl->m_label_textures : nullptr;
  return cache ? cache->create(key) : managed_object_accessor<TextureX>();
}

}  // namespace

AABR<float> computeTC(uint32_t columns, uint32_t rows, float c, float d, uint32_t count, uint32_t index) {
  if (!columns) columns = 1;
  if (!rows) rows = 1;
  if (!count) count = 1;
  // Ordinary indices wrap at count, so ids and ranks of any size land on a counted cell: with
  // count 8, index 13 gives cell 5. kNoCell skips the wrap and gives cell count itself: in a 4 x 2
  // atlas with count 7 that is the eighth cell, column 3 of row 1.
  const uint32_t k = index == kNoCell ? count : index % count;
  const uint32_t row = k / columns;
  const uint32_t column = k - row * columns;
  const float fc = static_cast<float>(column), fr = static_cast<float>(row);
  const float cols = static_cast<float>(columns), rws = static_cast<float>(rows);
  // With c 0 and d 1, cell 5 of a 4 x 2 atlas (column 1, row 1) gives 0.25, 1.0, 0.5, 0.5: u runs
  // up from the cell's left edge while v starts at the larger value.
  return AABR<float>((fc + c) / cols, (fr + d) / rws, (fc - c + 1.0f) / cols, (fr - d + 1.0f) / rws);
}

// The range checks come before the cast because converting a NaN or an out-of-range double to
// uint32_t is undefined. Fractions are cut: 3.9 gives cell 3.
uint32_t CellIndexOf(double number) {
  if (!std::isfinite(number)) return kNoCell;
  if (number <= 0.0) return 0;
  if (number >= 4294967295.0) return kNoCell;
  return static_cast<uint32_t>(number);
}

// GetBin's result selects the key: 1 gives one key for the whole filter, 0 one per feature.
// ImageMobile builds the same "fr" key, so both classes find the same entry for a feature.
qm::string Image::ColumnKey(const IFeature* feature, int code) const {
  if (code == 1)
    return core::FormattedString::Build("frg%" PRIX64, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)));
  if (code == 0)
    return core::FormattedString::Build("fr%lu", static_cast<unsigned long>(VectorLayer::ShortId(feature->GetUUID())));
  return qm::string();
}

managed_object_accessor<TextureX> Image::finalize(const IFeature* feature, LabelStyle* style,
                                                  managed_object_accessor<TextureX> handle) {
  const Vector2<int> size = SizeOf(handle);
  m_rect.content_width = static_cast<uint32_t>(size.x);
  m_rect.content_height = static_cast<uint32_t>(size.y);
  style->rect = m_rect.compute_rect();
  // The bit is cleared before it is set again, so a style used earlier does not keep kOwnTransform
  // after inheriting is switched back on.
  style->flags =
      (style->flags & ~uint32_t(LabelStyle::kOwnTransform)) | (m_no_inherit ? LabelStyle::kOwnTransform : 0u);
  uint32_t cell = 0;
  if (m_index_mode == 0) {
    cell = m_index;
  } else if (m_index_mode == 1) {
    // With no feature, or an m_index above 1 in this mode, cell stays 0.
    if (feature && m_index == 0) cell = VectorLayer::ShortId(feature->GetUUID());
    if (feature && m_index == 1) cell = feature->GetRank();
  } else {
    // Here m_index is a column number, not a cell. The 0.0 start makes cell 0 the result when
    // there is no feature to read.
    double number = 0.0;
    if (feature) feature->GetNum(m_index, number);
    cell = CellIndexOf(number);
  }
  style->texture_rect = computeTC(m_columns, m_rows, 0.0f, 1.0f, m_count, cell);
  return handle;
}

managed_object_accessor<TextureX> Image::GenerateTexture(const IFeature* feature, LabelStyle* style) {
  if (m_source == kPath) {
    managed_object_accessor<TextureX> handle = VectorLayer::FindLabelTexture(m_path);
    // An entry is enough, even one whose texture is empty after a failed decode, so a bad picture
    // is not decoded again while its entry stays cached.
    if (handle.entry()) return finalize(feature, style, handle);
    handle = CreateEntry(m_path);
    image::Image picture;
    picture.Load(m_path);
    UploadPicture(handle, picture, m_path);
    return finalize(feature, style, handle);
  }
  if (!feature) {
    style->flags |= LabelStyle::kPending;
    return managed_object_accessor<TextureX>();
  }
  core::static_buffer bytes;
  // The column is read before the cache is searched because the returned code is needed to build
  // the key.
  const int code = feature->GetBin(m_column, bytes);
  const qm::string key = ColumnKey(feature, code);
  if (key.empty()) {
    style->flags |= LabelStyle::kPending;
    return managed_object_accessor<TextureX>();
  }
  managed_object_accessor<TextureX> handle = VectorLayer::FindLabelTexture(key);
  if (handle.entry()) return finalize(feature, style, handle);
  // Checked before CreateEntry: an entry made for empty bytes would be found by the next call and
  // taken for a finished picture.
  if (!bytes.data || !bytes.length) {
    style->flags |= LabelStyle::kPending;
    return managed_object_accessor<TextureX>();
  }
  handle = CreateEntry(key);
  if (m_format == kJPEG) {
    VectorLayer::RequestLabelImage(bytes.data, bytes.length, handle, feature, style);
    return finalize(feature, style, handle);
  }
  image::Image picture;
  picture.Load(bytes.data, bytes.length, m_format == kPNG ? image::Image::kPNG : image::Image::kBMP);
  UploadPicture(handle, picture, key);
  return finalize(feature, style, handle);
}

bool Image::setURL(qmAPIContext*, const char* path) {
  m_source = kPath;
  m_column = 0;
  m_path = path ? path : "";
  return true;
}

bool Image::setInherit(qmAPIContext*, unsigned inherit) {
  // Stored inverted, so the initial 0 means inheriting; setInherit(0) stores 1 and finalize then
  // sets kOwnTransform.
  m_no_inherit = inherit == 0 ? 1 : 0;
  return true;
}

bool Image::setTC(qmAPIContext*, unsigned columns, unsigned rows, unsigned count, unsigned mode, unsigned index) {
  m_columns = columns;
  m_rows = rows;
  m_count = count;
  m_index_mode = mode;
  m_index = index;
  return true;
}

bool Image::setFormat(qmAPIContext*, unsigned format) {
  // Read for the column source alone; a path is loaded without a format argument.
  m_format = format;
  return true;
}

bool Image::setColumn(qmAPIContext*, unsigned column) {
  m_source = kColumn;
  m_column = column;
  return true;
}

bool Image::setRect(qmAPIContext*, unsigned anchor, unsigned width_mode, unsigned height_mode, unsigned x, unsigned y,
                    unsigned width, unsigned height) {
  m_rect.Set(anchor, width_mode, height_mode, x, y, width, height);
  return true;
}

managed_object_accessor<TextureX> ImageMobile::finalize(LabelStyle* style, managed_object_accessor<TextureX> handle) {
  const Vector2<int> size = SizeOf(handle);
  m_rect.content_width = static_cast<uint32_t>(size.x);
  m_rect.content_height = static_cast<uint32_t>(size.y);
  style->flags |= LabelStyle::kNoDepthTest | LabelStyle::kOverlap;
  style->rect = m_rect.compute_rect();
  // The same values computeTC gives for a 1 x 1 atlas with c 0 and d 1.
  style->texture_rect = AABR<float>(0.0f, 1.0f, 1.0f, 0.0f);  // v runs downwards
  return handle;
}

managed_object_accessor<TextureX> ImageMobile::GenerateTexture(const IFeature* feature, LabelStyle* style) {
  // Set first so that each early return, and the return after a new request, leaves the part
  // pending; only a cache hit clears it.
  style->flags |= LabelStyle::kPending;
  if (!feature) return managed_object_accessor<TextureX>();
  core::static_buffer bytes;
  if (feature->GetBin(kPhotoColumn, bytes) != 0 || !bytes.data || !bytes.length)
    return managed_object_accessor<TextureX>();
  const qm::string key =
      core::FormattedString::Build("fr%lu", static_cast<unsigned long>(VectorLayer::ShortId(feature->GetUUID())));
  double aspect = 0.0;
  feature->GetNum(kAspectColumn, aspect);
  style->aspect = static_cast<float>(aspect);
  const bool landscape = aspect > 1.0;  // NaN: portrait
  // The box is set before the lookup because both finalize calls below use it. x is minus half the
  // width: an aspect of 1.5 gives -64 with 128 x 96, an aspect of exactly 1.0 gives -48 with 96 x
  // 128.
  m_rect.Set(0, 0, 0, static_cast<unsigned>(landscape ? -64 : -48), 0, landscape ? 128 : 96, landscape ? 96 : 128);
  managed_object_accessor<TextureX> handle = VectorLayer::FindLabelTexture(key);
  if (handle.entry()) {
    style->flags &= ~uint32_t(LabelStyle::kPending);
    return finalize(style, handle);
  }
  handle = CreateEntry(key);
  VectorLayer::RequestLabelImage(bytes.data, bytes.length, handle, feature, style);
  return finalize(style, handle);
}

bool ImageMobile::setRect(qmAPIContext*, unsigned anchor, unsigned width_mode, unsigned height_mode, unsigned x,
                          unsigned y, unsigned width, unsigned height) {
  m_rect.Set(anchor, width_mode, height_mode, x, y, width, height);
  return true;
}

void Image::InitializeClass() {
  QM_METHOD(Image, setURL, qmReturnNone, nullptr, "");
  QM_METHOD(Image, setInherit, qmReturnNone, nullptr, "");
  QM_METHOD(Image, setTC, qmReturnNone, nullptr, "");
  QM_METHOD(Image, setFormat, qmReturnNone, nullptr, "");
  QM_METHOD(Image, setColumn, qmReturnNone, nullptr, "");
  QM_METHOD(Image, setRect, qmReturnNone, nullptr, "");
}

void ImageMobile::InitializeClass() { QM_METHOD(ImageMobile, setRect, qmReturnNone, nullptr, ""); }

}  // namespace LabelFilter
