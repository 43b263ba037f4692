#pragma once
// One terrain node that fills the viewport (identity view, projection and
// frame: the grid's (u, v) at (2u - 1, 2v - 1), v = 1 at the top), drawn
// through a terrain renderer, and textures of known colours.
#include <vector>

#include "framework/generic/math/vector.h"
#include "quillmoor/client/planet/terrain.grid.h"
#include "quillmoor/client/planet/terrain.renderer.h"

class ITextureObject;
class IBufferObject;

namespace drawtest {

// A 64 x 64 RGBA texture of one colour (bytes); the caller releases it.
ITextureObject* SolidTexture(unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255);
// A 64 x 64 texture whose quadrants have the colours {south-west,
// south-east, north-west, north-east}, north being t >= 0.5 and east
// s >= 0.5 of GL's texture coordinates.
ITextureObject* QuadrantTexture(const Vector4<int> (&colours)[4]);

class FlatNode {
 public:
  // At z in clip space (eye z as well: the matrices are identities).
  explicit FlatNode(float z = 0.0f);
  ~FlatNode();
  // Hands the renderer the grid, the node's vertices and identity matrices.
  void Prepare(IRendererTerrain& renderer) const;
  // On a cleared frame: PassBegin, InstanceBegin, the draw, InstanceEnd, PassEnd.
  void Draw(IRendererTerrain& renderer) const;

  TerrainGridBuffers grid;
  IBufferObject* vertices = nullptr;
};

}  // namespace drawtest
