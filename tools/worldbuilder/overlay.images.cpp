/*
 * Paints the navigation overlay's pictures from shapes and saves them as BMP files.
 * WriteOverlayImages walks the list of names and has MakeOverlayImage paint each one; that
 * function reads the variant (which part, lit or not) back out of the name. The list and the name
 * patterns therefore have to change together, or writing stops at the first name that is not
 * recognised. Within a picture the order of the paint calls matters, as later shapes cover earlier
 * ones. Coordinates are in texels with y pointing up.
 */
#include "tools/worldbuilder/overlay.images.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tools/worldbuilder/overlay.painter.h"

namespace world {

namespace {
constexpr Rgba kSlate = {40, 60, 90, 200};
constexpr Rgba kLight = {225, 230, 240, 230};
constexpr Rgba kRed = {220, 40, 40, 255};
constexpr Rgba kWhite = {255, 255, 255, 255};
constexpr Rgba kAmber = {230, 170, 40, 220};
constexpr Rgba kPanner = {200, 200, 200, 180};
constexpr Rgba kCrossHair = {90, 90, 90, 220};
constexpr Rgba kBar = {128, 128, 128, 180};
constexpr Rgba kKnob = {215, 215, 215, 230};
constexpr Rgba kButton = {70, 85, 110, 220};

constexpr unsigned kRoseSize = 128;
constexpr double kRose = kRoseSize / 2.0;  // the rose's unit in texels

// The rose's quarter of a point in its units: 0 top, 1 left, 2 bottom,
// 3 right, split by the diagonals as the overlay's picking splits them.
int Quarter(double x, double y) {
  // The two diagonals decide: (0.2, 0.7) has a positive sum and y > x, so top; (-0.7, 0.1) has a
  // negative sum and y > x, so left.
  if (x + y > 0) return y > x ? 0 : 3;
  return y > x ? 1 : 2;
}

// The rose: ring, rims, diagonal ticks and the four marks; `lit` is the
// quarter tinted amber (-1: none).
void PaintRose(image::Image& image, int lit) {
  // The tint goes over this base ring and under the rims, ticks and marks, so those keep their
  // colour in a lit quarter.
  PaintRing(image, kSlate, kRose, kRose, 0.5 * kRose, kRose);
  if (lit >= 0)
    PaintShape(image, kAmber, [lit](double x, double y) {
      // From texels to units of the rose about its centre; 0.25 is the inner radius 0.5 squared.
      const double u = x / kRose - 1, v = y / kRose - 1, r2 = u * u + v * v;
      return r2 >= 0.25 && r2 <= 1 && Quarter(u, v) == lit;
    });
  PaintRing(image, kLight, kRose, kRose, kRose - 2, kRose);
  PaintRing(image, kLight, kRose, kRose, 0.5 * kRose, 0.5 * kRose + 2);
  // |u - v| / sqrt(2) is the distance to the diagonal u = v, and kRose turns it back into texels.
  PaintShape(image, kLight, [](double x, double y) {
    const double u = x / kRose - 1, v = y / kRose - 1, r2 = u * u + v * v;
    // Within 0.6 texel of either diagonal.
    return r2 >= 0.25 && r2 <= 1 && std::min(std::fabs(u - v), std::fabs(u + v)) * kRose / std::sqrt(2.0) <= 0.6;
  });
  // Marks at mid-ring pointing outward: base at r = 0.6, tip at r = 0.92.
  const double dirs[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};  // north, west, south, east
  for (int m = 0; m < 4; ++m) {
    const double dx = dirs[m][0], dy = dirs[m][1];
    // (bx, by) is the middle of the mark's base, and (-dy, dx) is the direction turned by a
    // quarter, which leads to the base's corners. For north the base lies at y = 102.4 from x =
    // 56.96 to 71.04, and the tip at (64, 122.88).
    const double bx = kRose + dx * 0.6 * kRose, by = kRose + dy * 0.6 * kRose;
    const double half = 0.11 * kRose;
    PaintTriangle(image, m == 0 ? kRed : kWhite, kRose + dx * 0.92 * kRose, kRose + dy * 0.92 * kRose,
                  bx - dy * half, by + dx * half, bx + dy * half, by - dx * half);
  }
}

// Alpha times a factor: the idle rose is the bright one, fainter.
void ScaleAlpha(image::Image& image, double factor) {
  // The image holds straight alpha, so the colour bytes can stay as they are: alpha 200 at 0.6
  // becomes 120. A factor above 1 could overflow the byte.
  const image::ImageInfo& info = image.GetImageInfo();
  for (unsigned row = 0; row < info.height; ++row)
    for (unsigned i = 0; i < info.width; ++i) {
      unsigned char& a = image.Map(row)[i * 4 + 3];
      a = static_cast<unsigned char>(std::lround(a * factor));
    }
}

void PaintPanner(image::Image& image, bool lit) {
  PaintDisc(image, lit ? Rgba{230, 170, 40, 180} : kPanner, 32, 32, 32);
  // Two arms 2 texels wide, cut off by a circle of radius 22 inside the disc's 32.
  PaintShape(image, kCrossHair, [](double x, double y) {
    const double u = x - 32, v = y - 32;
    return u * u + v * v <= 22 * 22 && (std::fabs(u) <= 1 || std::fabs(v) <= 1);
  });
}

// Slider part i (0 start button, 1 end button, 2 knob, 3 bar) of 32 x 32.
void PaintSliderPart(image::Image& image, bool zoom, int part, bool lit) {
  const Rgba amber = kAmber;
  // The bar and the knob return before `zoom` is looked at, so they are the same for both sliders.
  if (part == 3) return PaintBand(image, lit ? amber : kBar, 0, 10, 32, 22);
  if (part == 2) return PaintDisc(image, lit ? amber : kKnob, 16, 16, 12);
  PaintDisc(image, lit ? amber : kButton, 16, 16, 13);
  if (zoom) {
    // Both zoom buttons get the horizontal stroke; the end button adds the vertical one, which
    // makes it a plus.
    PaintBand(image, kWhite, 9, 14.5, 23, 17.5);                   // "-"
    if (part == 1) PaintBand(image, kWhite, 14.5, 9, 17.5, 23);    // "+"
  } else if (part == 0) {
    PaintTriangle(image, kWhite, 8, 16, 21, 23, 21, 9);            // toward -x
  } else {
    PaintTriangle(image, kWhite, 24, 16, 11, 9, 11, 23);           // toward +x
  }
}

// Gives 25 names: 6 for the compass, 2 for the panner, the zooming icon, and 2 x 4 x 2 for the
// sliders.
std::vector<std::string> MakeNames() {
  std::vector<std::string> names;
  for (int i = 0; i <= 5; ++i) names.push_back("compass_" + std::to_string(i));
  names.push_back("panner_0");
  names.push_back("panner_1");
  names.push_back("zooming_icon");
  for (const char* slider : {"slider_zoom", "slider_pitch"})
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 2; ++j) names.push_back(std::string(slider) + "_" + std::to_string(i) + "_" + std::to_string(j));
  return names;
}

}  // namespace

const std::vector<std::string>& OverlayImageNames() {
  // Built on the first call and kept, so the returned reference stays valid for later callers.
  static const std::vector<std::string> names = MakeNames();
  return names;
}

bool MakeOverlayImage(const std::string& name, image::Image& out) {
  // The exact length turns away names such as "compass_10" and makes name[8] a valid index.
  if (name.compare(0, 8, "compass_") == 0 && name.size() == 9 && name[8] >= '0' && name[8] <= '5') {
    const int i = name[8] - '0';
    if (!MakeClearImage(kRoseSize, kRoseSize, out)) return false;
    // 0 to 3 light that quarter, 4 is the faded rose and 5 the same at full strength.
    PaintRose(out, i < 4 ? i : -1);
    if (i == 4) ScaleAlpha(out, 0.6);
    return true;
  }
  if (name == "panner_0" || name == "panner_1") {
    if (!MakeClearImage(64, 64, out)) return false;
    PaintPanner(out, name == "panner_1");
    return true;
  }
  if (name == "zooming_icon") {
    if (!MakeClearImage(16, 16, out)) return false;
    // With y up, the two strips meet in the lower left corner.
    PaintBand(out, kWhite, 0, 0, 3, 16);
    PaintBand(out, kWhite, 0, 0, 16, 3);
    return true;
  }
  for (const char* slider : {"slider_zoom_", "slider_pitch_"}) {
    const std::string prefix(slider);
    // The 3 stands for part, underscore and lit flag, and the length test makes the three
    // indexings below valid. "slider_pitch_2_1" fails the zoom prefix, then matches pitch: knob,
    // lit.
    if (name.size() != prefix.size() + 3 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const char part = name[prefix.size()], sep = name[prefix.size() + 1], lit = name[prefix.size() + 2];
    if (part < '0' || part > '3' || sep != '_' || (lit != '0' && lit != '1')) return false;
    if (!MakeClearImage(32, 32, out)) return false;
    PaintSliderPart(out, prefix == "slider_zoom_", part - '0', lit == '1');
    return true;
  }
  return false;
}

bool WriteOverlayImages(const std::string& bundle) {
  const std::string folder = bundle + "/media/images/UI";
  std::error_code ec;
  // A failure is kept in ec and reported in the loop with the first image's path. An existing
  // folder is no error.
  std::filesystem::create_directories(folder, ec);
  for (const std::string& name : OverlayImageNames()) {
    image::Image picture;
    // The first failure ends the run; images saved before it stay on disk.
    if (ec || !MakeOverlayImage(name, picture) || !picture.Save(folder + "/" + name + ".bmp")) {
      std::fprintf(stderr, "world: %s/%s.bmp cannot be written\n", folder.c_str(), name.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace world
