#pragma once
// The pixels of the built-in textures made in memory.
#include "framework/image/image.h"
#include "interfaces/framework/texture.h"

namespace opengl {

// Fills `image` for every built-in (4-6 stand in for files the bundle does
// not have); false when the allocation fails.
bool MakeBuiltInImage(ITextureMgr::Default which, image::Image& image);

}  // namespace opengl
