#pragma once
// The page's faces: DejaVu Sans, Serif and Sans Mono in their upright, bold
// and slanted cuts, opened through FreeType at the pixel sizes a page asks
// for and kept for the page's life. Main thread only (one page engine at a
// time); the faces stay owned by PageFonts and live as long as it does.
#include <map>
#include <memory>
#include <string>

#include "framework/framework/font/freetype.adapter.h"

namespace page {

struct FontMetrics {
  int ascent = 0;   // baseline to the line's top
  int descent = 0;  // baseline to the line's bottom, >= 0
  int height = 0;   // one line
  int x_height = 0;
};

class PageFonts {
 public:
  // `folder` holds the DejaVu files (fonts-dejavu-core and -extra).
  explicit PageFonts(std::string folder) : m_folder(std::move(folder)) {}

  // The face closest to the CSS family list, weight (100..900) and slant at
  // `pixels` (clamped to 4..160); null when not even DejaVu Sans opens.
  font::FreeTypeFace* Face(const std::string& families, int pixels, int weight, bool italic);
  static FontMetrics Metrics(font::FreeTypeFace* face);
  // The pen advance of UTF-8 text, kerning included.
  static int TextWidth(font::FreeTypeFace* face, const std::string& text);

 private:
  std::string FileFor(const std::string& families, bool bold, bool italic) const;
  std::string m_folder;
  std::map<std::pair<std::string, int>, std::unique_ptr<font::FreeTypeFace>> m_faces;
};

}  // namespace page
