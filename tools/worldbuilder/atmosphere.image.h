#pragma once
// The atmosphere gradient the globe's halo is drawn with: 256 x 4 texels,
// one gradient along s (the texture's width), every row alike. s = 0 lies on
// the halo fan's outer rim, s ~ 0.0898 on the earth's silhouette and s = 1
// at the earth's centre. The glow rises from black at the rim to a pale blue
// at the silhouette and falls back to black just inside it, so the additive
// fan lights a ring round the earth and barely tints the disc. Computed, so
// the same bytes come out on every machine.
#include <string>

#include "framework/image/image.h"

namespace world {

constexpr unsigned kAtmosphereWidth = 256;
constexpr unsigned kAtmosphereHeight = 4;
// Where the glow peaks and where it has faded out, in s.
constexpr double kAtmospherePeak = 0.09;
constexpr double kAtmosphereEnd = 0.15;

// The gradient as 32-bit BGRA (alpha 255: the fan blends additively and
// does not read it), top row first.
bool MakeAtmosphereImage(image::Image& out);

// Writes it as <bundle>/media/images/Earth/atmo.bmp, where the client finds
// the texture "media/images/Earth/atmo".
bool WriteAtmosphereImage(const std::string& bundle);

}  // namespace world
