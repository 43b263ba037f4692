#pragma once
// The web view's bundle files: its toolbar's back and forward arrows
// (28 x 28, white on clear; the inactive ones grey), our own art painted
// from geometry, and the page engine's user-agent style sheet
// (data/app/page.css, built into the builder). Written as
// <bundle>/media/images/UI/<name>.png and <bundle>/media/page.css.
#include <string>
#include <vector>

#include "framework/image/image.h"

namespace world {

// The arrows' names, in a fixed order.
const std::vector<std::string>& WebViewImageNames();
// The arrow of that name as 32-bit BGRA, row 0 the bottom; false for an
// unknown name.
bool MakeWebViewImage(const std::string& name, image::Image& out);
// The style sheet's text.
const std::string& PageStylesheet();
// Writes the arrows and the style sheet into the bundle.
bool WriteWebViewFiles(const std::string& bundle);

}  // namespace world
