#include "tools/worldbuilder/tile.maker.h"

#include "framework/image/image.h"
#include "framework/core/system/memory.h"
#include "quillmoor/base/imagery/eif.h"
#include "quillmoor/base/imagery/terrain.image.h"

namespace world {

namespace {

void PutHeader(std::vector<unsigned char>& tile, unsigned format, bool terminal) {
  base::Eif::Header header;
  header.Set(format, terminal, false);
  tile.assign(header.m_bytes, header.m_bytes + base::Eif::kHeaderSize);
}

// Where texel i samples the source, in texels from the tile's west or south
// edge. Texel i covers [i, i + 1) and the client stretches the texture edge
// to edge, clamped there, so the outer half of an edge texel shows that
// texel alone: sampled at its centre, two neighbours would meet with a step
// of one texel's change in the picture. The edge texels sample the edge
// itself, which both neighbours share (the outermost texel then leans half a
// texel toward the edge); the others their centres.
double TexelSample(unsigned i) {
  return i == 0 ? 0.0 : i + 1 == kImageryTileSide ? double(kImageryTileSide) : i + 0.5;
}

}  // namespace

bool MakeImageryTile(std::vector<unsigned char>& tile, const ImagerySource& source, const TileNode& node,
                     bool terminal) {
  image::Image pixels;
  if (!pixels.Create(base::ImageryImage)) return false;
  const AABR<double>& r = node.region;
  const double dx = (r.max.x - r.min.x) / kImageryTileSide, dy = (r.max.y - r.min.y) / kImageryTileSide;
  // The first row is the tile's south edge.
  for (unsigned row = 0; row < kImageryTileSide; ++row) {
    unsigned char* out = pixels.Map(row);
    const double latitude = r.min.y + TexelSample(row) * dy;
    for (unsigned col = 0; col < kImageryTileSide; ++col)
      source.Sample(r.min.x + TexelSample(col) * dx, latitude, out + 3 * col);
  }
  // Colour at full resolution too: at half, an edge texel's colour would be
  // averaged with the next texel's and step against the neighbour's.
  unsigned size = 0;
  void* jpeg = pixels.SaveJPG(size, image::JpegChroma::kFull);
  if (!jpeg) return false;
  PutHeader(tile, base::Eif::kJpeg, terminal);
  const unsigned char* bytes = static_cast<const unsigned char*>(jpeg);
  tile.insert(tile.end(), bytes, bytes + size);
  mem::freev(jpeg);
  return true;
}

bool MakeTerrainTile(std::vector<unsigned char>& tile, const ElevationGrid& grid, const TileNode& node,
                     bool terminal) {
  const unsigned side = base::Eif::kTerrainSide;
  const AABR<double>& r = node.region;
  const double dx = (r.max.x - r.min.x) / (side - 1), dy = (r.max.y - r.min.y) / (side - 1);
  std::vector<float> heights(side * side);
  // Row 0 is the north edge; both edges are sampled, so neighbours share them.
  for (unsigned i = 0; i < side; ++i)
    for (unsigned j = 0; j < side; ++j)
      heights[i * side + j] = float(grid.Sample(j == side - 1 ? r.max.x : r.min.x + j * dx,
                                                i == side - 1 ? r.min.y : r.max.y - i * dy));
  qm::vector<unsigned char> payload;
  if (!base::Eif::CompressTerrain(payload, heights.data(), kTerrainBits)) return false;
  PutHeader(tile, base::Eif::kTerrain, terminal);
  tile.insert(tile.end(), payload.begin(), payload.end());
  return true;
}

}  // namespace world
