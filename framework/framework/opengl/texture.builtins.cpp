/*
 * Draws the built-in textures into memory images, without touching GL. MakeBuiltInImage picks size
 * and colour by the requested default, allocates through MakeRgb and fills the rows. The
 * normalizing cube map is computed texel by texel from face directions. A failed allocation or an
 * unknown default gives false, and the caller must then not use the image.
 */
#include "framework/framework/opengl/texture.builtins.h"

#include <cmath>
#include <cstring>

namespace opengl {

namespace {

// One byte per channel, depth 1. Four channels use the same kRgb layout, and the channel count
// alone tells the uploader that alpha is present.
bool MakeRgb(image::Image& image, unsigned width, unsigned height, unsigned channels) {
  return image.Create(image::ImageInfo(width, height, 1, channels, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb));
}

// Each row address comes from Map, so the loop does not depend on how rows are padded.
void FillPixels(image::Image& image, const unsigned char* pixel, unsigned channels) {
  const image::ImageInfo& info = image.GetImageInfo();
  for (unsigned r = 0; r < info.height; ++r) {
    unsigned char* row = image.Map(r);
    for (unsigned c = 0; c < info.width; ++c) std::memcpy(row + c * channels, pixel, channels);
  }
}

// Face k of the cube map convention +X, -X, +Y, -Y, +Z, -Z: the direction
// through texel (s, t) in [-1, 1].
void FaceDirection(unsigned face, double s, double t, double v[3]) {
  const double d[6][3] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t}, {s, -1, -t}, {s, -t, 1}, {-s, -t, -1}};
  for (int i = 0; i < 3; ++i) v[i] = d[face][i];
}

// The six faces are stacked in one image 256 wide and 1536 high, so row r of a face is image row
// face * 256 + r.
bool MakeNormalizeCube(image::Image& image) {
  constexpr unsigned kFace = 256;
  if (!MakeRgb(image, kFace, kFace * 6, 3)) return false;
  for (unsigned face = 0; face < 6; ++face) {
    for (unsigned r = 0; r < kFace; ++r) {
      unsigned char* row = image.Map(face * kFace + r);
      // The added half samples texel centres: row 0 gives -0.99609375 and row 255 gives
      // 0.99609375, so no sample lies exactly on a face edge.
      const double t = 2.0 * (r + 0.5) / kFace - 1.0;
      for (unsigned c = 0; c < kFace; ++c) {
        const double s = 2.0 * (c + 0.5) / kFace - 1.0;
        double v[3];
        FaceDirection(face, s, t, v);
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Maps a unit component from [-1, 1] to [1, 255], which fits a byte. On face 0 at row and
        // column 128, s and t are 0.00390625, and the texel becomes 254, 127, 127.
        for (int i = 0; i < 3; ++i) row[c * 3 + i] = static_cast<unsigned char>(std::trunc(127.0 * v[i] / length + 128.0));
      }
    }
  }
  return true;
}

}  // namespace

bool MakeBuiltInImage(ITextureMgr::Default which, image::Image& image) {
  static const unsigned char white[3] = {255, 255, 255}, black[3] = {0, 0, 0}, pink[3] = {255, 127, 127};
  static const unsigned char grey_alpha[4] = {127, 127, 127, 127};
  // Drawn for the file built-ins when the bundle has no file of theirs:
  // plain ground, and two tones that tell a tile that failed to load.
  static const unsigned char ground[3] = {128, 128, 128}, failed[3] = {255, 127, 127},
                             failed_ground[3] = {160, 96, 96};
  switch (which) {
    case ITextureMgr::kWhite:
      if (!MakeRgb(image, 2, 2, 3)) return false;
      // The comma runs the fill, which returns nothing, and then yields true.
      return FillPixels(image, white, 3), true;
    case ITextureMgr::kBlack:
      if (!MakeRgb(image, 2, 2, 3)) return false;
      return FillPixels(image, black, 3), true;
    case ITextureMgr::kPink:
      if (!MakeRgb(image, 2, 2, 3)) return false;
      return FillPixels(image, pink, 3), true;
    case ITextureMgr::kCheckerboard: {
      if (!MakeRgb(image, 2, 2, 3)) return false;
      // Row order: white, black, then black, white.
      unsigned char* first = image.Map(0);
      unsigned char* second = image.Map(1);
      std::memcpy(first, white, 3), std::memcpy(first + 3, black, 3);
      std::memcpy(second, black, 3), std::memcpy(second + 3, white, 3);
      return true;
    }
    case ITextureMgr::kTerrain:
      if (!MakeRgb(image, 2, 2, 3)) return false;
      return FillPixels(image, ground, 3), true;
    case ITextureMgr::kFailed:
      if (!MakeRgb(image, 2, 2, 3)) return false;
      return FillPixels(image, failed, 3), true;
    case ITextureMgr::kFailedTerrain:
      if (!MakeRgb(image, 2, 2, 3)) return false;
      return FillPixels(image, failed_ground, 3), true;
    case ITextureMgr::kBlackCubemap:
      // Six 2 x 2 faces stacked make the height of 12.
      if (!MakeRgb(image, 2, 12, 3)) return false;
      return FillPixels(image, black, 3), true;
    case ITextureMgr::kNormalizeCubemap:
      return MakeNormalizeCube(image);
    case ITextureMgr::kGreyAlpha:
      if (!MakeRgb(image, 2, 2, 4)) return false;
      return FillPixels(image, grey_alpha, 4), true;
    default:
      return false;
  }
}

}  // namespace opengl
