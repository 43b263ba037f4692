#pragma once
// The width a page is laid out at, as browsers read it: the viewport its
// head declares (`<meta name="viewport" content="width=…">`, "device-width"
// or a number of pixels, or an initial scale alone), else the desktop width
// pages were written for. The declaration is read by the page worker from
// the document it parses (WebPage::LoadInView); what is here works on its
// content attribute alone. Pure functions; any thread.
#include <string>

namespace page {

// The width a page that declares no viewport is laid out at.
constexpr int kDesktopWidth = 980;
// A declared width is kept within these, as browsers keep it.
constexpr int kMinViewportWidth = 1;
constexpr int kMaxViewportWidth = 10000;
// And a declared scale within these.
constexpr double kMinViewportScale = 0.1;
constexpr double kMaxViewportScale = 10;
// Nor is a page laid out narrower than the view shows at the largest
// scale: a page opens at the scale that fits its width to the view, which
// is also as far out as it zooms, so a width of 1 would open at 320x in a
// 320-pixel view and never show more than a pixel of it.
int MinLayoutWidth(int device_width);

// What our own pages (text, pictures, errors) declare: the view's width.
constexpr char kDeviceWidthViewport[] = "<meta name=\"viewport\" content=\"width=device-width\">";


// The width a viewport's content attribute asks for ("width=device-width,
// initial-scale=1") in a view `device_width` pixels wide, or 0 when it asks
// for none that can be read. A value is read as browsers read it: its
// leading decimal number ("600px" is 600, "0x2710" is 0; never hexadecimal),
// a width kept within MinLayoutWidth (at least kMinViewportWidth) and
// kMaxViewportWidth and a scale within kMin/kMaxViewportScale; a value that
// starts with no number is ignored.
int ViewportContentWidth(const std::string& content, int device_width);

// The width a page whose viewport says `content` ("" when it has none) is
// laid out at in that view: ViewportContentWidth, else kDesktopWidth.
int LayoutWidth(const std::string& content, int device_width);

}  // namespace page
