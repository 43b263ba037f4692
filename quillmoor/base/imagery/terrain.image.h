#pragma once
// Descriptions of decoded tiles.
#include "framework/image/image.info.h"
#include "quillmoor/base/imagery/eif.h"

namespace base {

// A terrain grid: 33 x 33 floats in [-1, 1], one channel.
inline const image::ImageInfo TerrainImage(Eif::kTerrainSide, Eif::kTerrainSide, 1, 1, 1, image::ImageInfo::kF32,
                                           image::ImageInfo::kRgb);

// An imagery tile as the compositor builds it: 256 x 256, RGB, 8 bits.
inline const image::ImageInfo ImageryImage(256, 256, 1, 3, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb);

}  // namespace base
