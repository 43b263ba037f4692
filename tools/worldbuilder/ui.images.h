#pragma once
// The application's screen images, our own art: the globe toolbar's six
// icons (28 x 28, white on clear; the disabled ones grey) painted from
// geometry, and the about screen (320 x 416): the program's name and
// version and the sample world's data sources (from the CREDITS file's
// summary) in FreeType text. Written as PNG files
// <bundle>/media/images/UI/<name>.png, where the application's screens look
// bundle images up.
#include <string>
#include <vector>

#include "framework/image/image.h"

namespace world {

// The toolbar icons' names, in a fixed order.
const std::vector<std::string>& ToolbarImageNames();
// The icon of that name as 32-bit BGRA, row 0 the bottom; false for an
// unknown name.
bool MakeToolbarImage(const std::string& name, image::Image& out);

struct AboutFonts {
  std::string regular, bold;  // TrueType files
};
// The about screen's size: the phone's view under its 44-point navigation
// bar, so that the screen draws it pixel for pixel.
constexpr int kAboutWidth = 320, kAboutHeight = 416;
// The about screen: the program's name and version, one line a data source
// (the credits' summary block) and where the full credits are. False (and
// the reason on stderr) when a font cannot be opened, the credits hold no
// summary, or a line would not fit.
bool MakeAboutImage(const std::string& credits, const AboutFonts& fonts, const std::string& version,
                    image::Image& out);
// The lines of the credits' summary block (from its "In short" line to the
// next blank line), each "what: from where, licence" split after the colon.
struct SourceLine {
  std::string what, rest;  // "Imagery:", "NASA Visible Earth, not copyrighted"
};
std::vector<SourceLine> AboutSources(const std::string& credits);

// A painter's image (32-bit BGRA, row 0 the bottom) as an RGBA PNG file.
bool WritePngImage(const image::Image& picture, const std::string& path);

// Writes the icons and "About.png" into the bundle.
bool WriteUiImages(const std::string& bundle, const std::string& credits, const AboutFonts& fonts,
                   const std::string& version);

}  // namespace world
