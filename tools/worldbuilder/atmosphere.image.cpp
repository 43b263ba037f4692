#include "tools/worldbuilder/atmosphere.image.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace world {

namespace {
// The pale blue of the glow at its peak.
constexpr double kPeakColour[3] = {0.35, 0.55, 1.0};

// 0 at the rim, 1 at the peak, 0 again from the end inwards.
double Glow(double s) {
  if (s <= 0.0 || s >= kAtmosphereEnd) return 0.0;
  if (s <= kAtmospherePeak) return s / kAtmospherePeak;
  return (kAtmosphereEnd - s) / (kAtmosphereEnd - kAtmospherePeak);
}
}  // namespace

bool MakeAtmosphereImage(image::Image& out) {
  if (!out.Create(image::ImageInfo(kAtmosphereWidth, kAtmosphereHeight, 1, 4, 4, image::ImageInfo::kU8,
                                   image::ImageInfo::kBgr)))
    return false;
  for (unsigned row = 0; row < kAtmosphereHeight; ++row) {
    unsigned char* texel = out.Map(row);
    for (unsigned i = 0; i < kAtmosphereWidth; ++i, texel += 4) {
      // The texel's centre: what linear filtering returns there exactly.
      const double glow = Glow((i + 0.5) / kAtmosphereWidth);
      for (int c = 0; c < 3; ++c)
        texel[2 - c] = static_cast<unsigned char>(std::lround(255.0 * glow * kPeakColour[c]));
      texel[3] = 255;
    }
  }
  return true;
}

bool WriteAtmosphereImage(const std::string& bundle) {
  const std::string folder = bundle + "/media/images/Earth";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  image::Image atmosphere;
  if (ec || !MakeAtmosphereImage(atmosphere) || !atmosphere.Save(folder + "/atmo.bmp")) {
    std::fprintf(stderr, "world: %s/atmo.bmp cannot be written\n", folder.c_str());
    return false;
  }
  return true;
}

}  // namespace world
