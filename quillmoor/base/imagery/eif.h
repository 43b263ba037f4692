#pragma once
// Readers of EIF tiles: imagery as raw, block-compressed or JPEG pixels, and
// terrain as a bit-packed 33 x 33 elevation grid. They run on the tile
// server's post-processing thread and touch no shared state but the
// configuration lookup. Bad data gives false and an untouched or empty
// image; nothing is read past the tile or written past the grid.
#include <cstddef>

#include "framework/generic/containers.h"
#include "framework/generic/math/range.h"
#include "quillmoor/base/imagery/eif.header.h"

namespace image {
class Image;
}

namespace base {
namespace Eif {

// Samples along a side of a terrain grid.
constexpr unsigned kTerrainSide = 33;

// Heights a terrain tile may claim, in metres either side of sea level
// (after "terrain_multiplier"). The earth spans about -11 km to +9 km; this
// leaves room for a tenfold exaggeration. Anything beyond is bad data: such
// bounds make every node below look huge and the tree never settles.
constexpr double kElevationLimitMetres = 100000.0;
// True when both ends are numbers within the limit above.
bool ElevationWithinLimit(const Range<double>& metres);

// True when image holds the tile's picture; header receives the tile's EIF
// header. The first stored row (the first JPEG scanline) is the south edge.
bool LoadImagery(image::Image& image, Header& header, const void* data, size_t length);
// As LoadImagery, but a raw tile's pixels are not copied: image then points
// into data (it owns nothing and is only to be read), so the caller keeps
// data alive and unchanged while it reads image. Other formats are decoded
// into image as above.
bool LoadImageryInPlace(image::Image& image, Header& header, const void* data, size_t length);
// True when the terrain payload was read; range receives the elevation range
// in metres and image the grid (values in [-1, 1], row 0 north) unless the
// tile is flat, when the image is left empty.
bool LoadTerrain(image::Image& image, Header& header, Range<double>& range, const void* data, size_t length);
// Decodes a terrain payload (the bytes after the EIF header) into 33 x 33
// floats; a flat tile sets the range and decodes nothing.
bool DecompressTerrain(Range<double>& range, float* grid, size_t length, const void* payload);
// The inverse: 33 x 33 heights in metres (row 0 north, finite) as a terrain
// payload with `bits` (1 to 32) per sample, A = C = the lowest height and
// B = D = the highest, padded to whole 32-bit words. A flat grid gives the
// 28-byte head alone, C = D. False for bad bits or a height not finite.
bool CompressTerrain(qm::vector<unsigned char>& payload, const float* heights, unsigned bits);

// The tile server's checks of downloaded payloads (after the EIF header).
bool VerifyImagery(const void* data, size_t length);
bool VerifyTerrain(const void* data, size_t length);

}  // namespace Eif
}  // namespace base
