#pragma once
// One draped texture of the layer manager's pool: the polygons the area
// layers give a drawn tile this frame (LTPoly list), turned by Prepare into
// one colour or a 128 x 128 RGBA image of the tile. Repainted and uploaded
// only when the tile or the colours change. Main thread only; the texture
// object is made on first need with global::gl and kept for the record's
// life.
#include <cstdint>

#include "framework/generic/containers.h"
#include "interfaces/layer/layer.texture.h"

namespace VectorLayer {

class cpoly;

// One polygon of the drape: its coverage (null: the whole tile), owned by
// the area node, and its packed colour.
struct LTPoly {
  const cpoly* coverage;
  uint32_t colour;
};

class LayerTexture : public ILayerTexture {
 public:
  enum Flags : uint8_t { kBound = 1, kInvalid = 2, kUniformFlag = 4 };
  static constexpr uint64_t kNoTile = ~uint64_t(0);

  LayerTexture() = default;
  ~LayerTexture();
  LayerTexture(const LayerTexture&) = delete;
  LayerTexture& operator=(const LayerTexture&) = delete;

  // ILayerTexture
  unsigned Prepare(uint64_t tile_id) override;
  uint32_t GetUniformColor() const override { return m_uniform; }
  ITextureObject* GetTexture() const override { return m_texture; }
  uint64_t GetLastTileId() const override { return m_last_tile; }
  void MarkBound() override { m_flags |= kBound; }

  // The colours changed: repaint even for the same tile.
  void Invalidate() { m_flags |= kInvalid; }
  // Forgets the tile and what was given; keeps the texture object.
  void Reset();
  // Alpha 0 is ignored; a partial polygon on an empty list first puts a
  // background of its colour with alpha 0; a whole-tile polygon drops
  // everything below it.
  void AppendPoly(const cpoly* coverage, uint32_t colour);

  bool bound() const { return (m_flags & kBound) != 0; }
  void ClearFrameBits() { m_flags &= uint8_t(~(kBound | kInvalid)); }
  const qm::vector<LTPoly>& polygons() const { return m_polygons; }
  // Images painted (each one uploaded when there is a device).
  unsigned paints() const { return m_paints; }

  // The one image every texture paints into, row 0 the tile's south edge.
  static const uint8_t* SharedImage();

 private:
  uint8_t m_flags = 0;
  qm::vector<LTPoly> m_polygons;
  qm::vector<LTPoly> m_painted;  // the list the drape was made from
  uint64_t m_last_tile = kNoTile;
  uint32_t m_uniform = 0;
  ITextureObject* m_texture = nullptr;
  unsigned m_paints = 0;
};

}  // namespace VectorLayer
