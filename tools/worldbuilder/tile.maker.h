#pragma once
// One EIF tile of a node: imagery (format 3, a 256 x 256 JPEG with colour
// at full resolution, first row south, edge texels sampled on the edge the
// neighbour shares) sampled from a picture, or terrain (format 4, 33 x 33 heights, row 0
// north, edges shared with the neighbours) sampled from an elevation grid.
#include <vector>

#include "tools/worldbuilder/elevation.grid.h"
#include "tools/worldbuilder/imagery.source.h"
#include "tools/worldbuilder/tile.tree.h"

namespace world {

constexpr unsigned kImageryTileSide = 256;
constexpr unsigned kTerrainBits = 16;
// The imagery's JPEG quality unless the build asks for another.
constexpr int kImageryQuality = 85;

// False when the encoder fails.
bool MakeImageryTile(std::vector<unsigned char>& tile, const ImagerySource& source, const TileNode& node,
                     bool terminal);
bool MakeTerrainTile(std::vector<unsigned char>& tile, const ElevationGrid& grid, const TileNode& node,
                     bool terminal);

}  // namespace world
