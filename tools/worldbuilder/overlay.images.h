#pragma once
// The navigation overlay's images: the compass rose (idle, bright and with
// one quarter lit), the panner disc, the zooming icon's corner bracket and
// the two sliders' parts, painted from geometry (overlay.painter.h). The
// client looks them up as "media/images/UI/<name>".
#include <string>
#include <vector>

#include "framework/image/image.h"

namespace world {

// Every overlay image's name, in a fixed order.
const std::vector<std::string>& OverlayImageNames();
// The image of that name as 32-bit BGRA; false for an unknown name.
bool MakeOverlayImage(const std::string& name, image::Image& out);
// Writes each as <bundle>/media/images/UI/<name>.bmp.
bool WriteOverlayImages(const std::string& bundle);

}  // namespace world
