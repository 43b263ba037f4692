#pragma once
// One draped layer texture of the layer manager's pool as the planet uses
// it: each drawn tile takes one per frame (ILayerMgr), the layers paint
// their polygons into it, and the terrain drawing asks it for the tile's
// drape. The pool owns the textures; main thread only, with the GL context
// current.
#include <cstdint>

class ITextureObject;

class ILayerTexture {
 public:
  enum Kind : unsigned { kNothing = 0, kUniform = 1, kImage = 2 };

  // Turns what the layers gave this frame into the tile's drape: kNothing,
  // kUniform (one colour, GetUniformColor) or kImage (GetTexture). Repaints
  // only when the tile or the colours changed.
  virtual unsigned Prepare(uint64_t tile_id) = 0;
  // Packed: red in bits 0-7 up to alpha in bits 24-31.
  virtual uint32_t GetUniformColor() const = 0;
  // The 128 x 128 RGBA image of the last kImage answer; owned by the pool.
  virtual ITextureObject* GetTexture() const = 0;
  // The tile whose drape the texture holds; all ones for none.
  virtual uint64_t GetLastTileId() const = 0;
  // Taken by a drawn tile for this frame.
  virtual void MarkBound() = 0;

 protected:
  ~ILayerTexture() = default;
};
