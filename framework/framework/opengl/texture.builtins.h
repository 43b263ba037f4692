#pragma once
// The pixels of the built-in textures made in memory.
#include "framework/image/image.h"
#include "interfaces/framework/texture.h"

namespace opengl {

// Fills `image` for the built-ins 0-3, 7, 8 and 9; false for the others
// (the file built-ins) and when the allocation fails.
bool MakeBuiltInImage(ITextureMgr::Default which, image::Image& image);

}  // namespace opengl
