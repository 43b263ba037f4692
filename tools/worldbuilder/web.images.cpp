/*
 * Paints the four toolbar arrows from geometry and writes them into a bundle folder together with
 * the built-in page style sheet. WriteWebViewFiles walks the fixed list of names, paints each one
 * into a fresh image, saves it as a PNG, and then writes the style sheet. It stops at the first
 * failure and leaves what was already written for the caller to clear.
 */
#include "tools/worldbuilder/web.images.h"

#include <filesystem>
#include <fstream>

#include "tools/worldbuilder/overlay.painter.h"
#include "tools/worldbuilder/ui.images.h"

namespace world {

// Generated from data/app/page.css (tools/worldbuilder/CMakeLists.txt).
extern const char kPageStylesheetText[];

namespace {

constexpr unsigned kIcon = 28;
constexpr Rgba kWhite = {255, 255, 255, 255};
constexpr Rgba kGrey = {130, 130, 130, 255};

// A solid triangle pointing left or right with a short shaft behind it.
void PaintArrow(image::Image& image, Rgba c, bool right) {
  const double m = kIcon / 2.0;
  if (right) {
    PaintTriangle(image, c, 24, m, 13, m + 10, 13, m - 10);
    PaintBand(image, c, 4, m - 2.5, 14, m + 2.5);
  } else {
    // The left arrow mirrors the right one, x becoming 28 - x: the tip moves from 24 to 4 and the
    // base from 13 to 15. In both, the shaft overlaps the base by one pixel, so no gap shows.
    PaintTriangle(image, c, 4, m, 15, m - 10, 15, m + 10);
    PaintBand(image, c, 14, m - 2.5, 24, m + 2.5);
  }
}

}  // namespace

const std::vector<std::string>& WebViewImageNames() {
  static const std::vector<std::string> names = {"arrow_left", "arrow_left_disabled", "arrow_right",
                                                 "arrow_right_disabled"};
  return names;
}

bool MakeWebViewImage(const std::string& name, image::Image& out) {
  const bool right = name.rfind("arrow_right", 0) == 0;
  const bool disabled = name.size() > 9 && name.compare(name.size() - 9, 9, "_disabled") == 0;
  // The name is rebuilt from the two flags and compared whole, so "arrow_right_x_disabled" sets
  // both flags but is still refused.
  if (name != (right ? "arrow_right" : "arrow_left") + std::string(disabled ? "_disabled" : "")) return false;
  if (!MakeClearImage(kIcon, kIcon, out)) return false;
  PaintArrow(out, disabled ? kGrey : kWhite, right);
  return true;
}

const std::string& PageStylesheet() {
  static const std::string text = kPageStylesheetText;
  return text;
}

bool WriteWebViewFiles(const std::string& bundle) {
  const std::string folder = bundle + "/media/images/UI";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return false;
  for (const std::string& name : WebViewImageNames()) {
    image::Image picture;
    if (!MakeWebViewImage(name, picture) || !WritePngImage(picture, folder + "/" + name + ".png")) return false;
  }
  std::ofstream css(bundle + "/media/page.css", std::ios::binary);
  css << PageStylesheet();
  // A failed open or write stays in the stream's state, so this one test after the flush covers
  // both.
  return bool(css.flush());
}

}  // namespace world
