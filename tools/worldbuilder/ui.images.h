#pragma once
// The application's screen images, our own art: the globe toolbar's six
// icons (28 x 28, white on clear; the disabled ones grey) painted from
// geometry, and the about screen (320 x 460): the program's name and
// version and the sample world's data credits (from the CREDITS file) in
// FreeType text. Written as PNG files <bundle>/media/images/UI/<name>.png,
// where the application's screens look bundle images up.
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
// The about screen from the credits text; false (and the reason on stderr)
// when a font cannot be opened.
bool MakeAboutImage(const std::string& credits, const AboutFonts& fonts, const std::string& version,
                    image::Image& out);
// The entries of the credits text the about screen lists: each entry's
// title (its first line, up to the colon) and its lines joined, the ones
// about data of the tests or of the run command ("(tests", "(run command"
// in the title) left out.
struct CreditEntry {
  std::string title, text;
};
std::vector<CreditEntry> ScreenCredits(const std::string& credits);

// A painter's image (32-bit BGRA, row 0 the bottom) as an RGBA PNG file.
bool WritePngImage(const image::Image& picture, const std::string& path);

// Writes the icons and "About.png" into the bundle.
bool WriteUiImages(const std::string& bundle, const std::string& credits, const AboutFonts& fonts,
                   const std::string& version);

}  // namespace world
