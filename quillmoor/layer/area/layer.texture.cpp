/*
 * Collects a tile's polygons bottom to top and turns them into a single colour or a painted image.
 * AppendPoly fills the list, and Prepare compares it with the list last painted, repaints only on
 * a difference, and empties it for the next round. All textures paint into one shared image, so
 * each upload happens before another texture can overwrite the pixels.
 */
#include "quillmoor/layer/area/layer.texture.h"

#include "framework/core/global.h"
#include "framework/image/image.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/layer/area/cpoly.h"

namespace VectorLayer {

namespace {

constexpr unsigned kSide = cpoly::kCells;
constexpr ITextureObject::InternalFormat kRGBA = 2;

image::Image& Image() {
  // Shared by every texture: painted and uploaded at once, never kept.
  static image::Image* shared = [] {
    return new image::Image(image::ImageInfo(kSide, kSide, 1, 4, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb));
  }();
  return *shared;
}

void Fill(uint8_t* pixels, uint32_t colour) {
  for (unsigned i = 0; i < cpoly::kGridCells; ++i) {
    pixels[4 * i] = uint8_t(colour);
    pixels[4 * i + 1] = uint8_t(colour >> 8);
    pixels[4 * i + 2] = uint8_t(colour >> 16);
    pixels[4 * i + 3] = uint8_t(colour >> 24);
  }
}

// Compares coverage by address, not content; coverage recomputed in place needs Invalidate to be
// noticed.
bool SameList(const qm::vector<LTPoly>& a, const qm::vector<LTPoly>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].coverage != b[i].coverage || a[i].colour != b[i].colour) return false;
  return true;
}

}  // namespace

const uint8_t* LayerTexture::SharedImage() { return static_cast<const uint8_t*>(Image().GetData()); }

LayerTexture::~LayerTexture() {
  if (m_texture) m_texture->Release();
}

void LayerTexture::Reset() {
  m_flags &= uint8_t(~(kBound | kInvalid | kUniformFlag));
  m_polygons.clear();
  m_painted.clear();
  m_last_tile = kNoTile;
  m_uniform = 0;
}

void LayerTexture::AppendPoly(const cpoly* coverage, uint32_t colour) {
  if (colour < 0x01000000u) return;
  // Entry 0 is thus always a whole-tile colour, which Prepare relies on. A partial 0x80ff0000 on
  // an empty list gives 0x00ff0000 for the whole tile, then the polygon itself.
  if (m_polygons.empty() && coverage) m_polygons.push_back({nullptr, colour & 0x00ffffffu});
  if (!m_polygons.empty() && !coverage) m_polygons.clear();
  m_polygons.push_back({coverage, colour});
}

unsigned LayerTexture::Prepare(uint64_t tile_id) {
  if (m_polygons.empty()) return kNothing;
  // A different list for the same tile (a layer's node replaced, a layer
  // enabled or disabled) is new content as well.
  if (tile_id != m_last_tile || (m_flags & kInvalid) || !SameList(m_polygons, m_painted)) {
    m_last_tile = tile_id;
    // The copied coverage pointers are only compared later, never followed.
    m_painted = m_polygons;
    m_uniform = m_polygons[0].colour;
    m_flags |= kUniformFlag;
    // A single entry covers the whole tile, so its colour is enough and no image is painted or
    // uploaded.
    if (m_polygons.size() > 1) {
      image::Image& image = Image();
      uint8_t* pixels = static_cast<uint8_t*>(image.GetData());
      Fill(pixels, m_polygons[0].colour);
      for (size_t i = 1; i < m_polygons.size(); ++i)
        if (m_polygons[i].coverage) PaintRuns(*m_polygons[i].coverage, m_polygons[i].colour, pixels);
      ++m_paints;
      if (global::gl && global::gl->m_texture_mgr) {
        if (!m_texture) {
          m_texture = global::gl->m_texture_mgr->CreateTextureObject();
          if (m_texture) m_texture->Create2D(kRGBA, kSide, kSide, 0);
        }
        if (m_texture) m_texture->Load(image, 0, 0);
      }
      m_flags &= uint8_t(~kUniformFlag);
    }
  }
  // A second call without new polygons returns kNothing, while m_painted still remembers what the
  // drape shows.
  m_polygons.clear();
  return (m_flags & kUniformFlag) ? kUniform : kImage;
}

}  // namespace VectorLayer
