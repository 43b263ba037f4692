#pragma once
// The width a page is laid out at, as the phone's browser chose it: the
// viewport its head declares (`<meta name="viewport" content="width=…">`,
// "device-width" or a number of pixels, or an initial scale alone), else the
// desktop width pages were written for then. Pure function; any thread.
#include <string>

namespace page {

// The width a page that declares no viewport is laid out at.
constexpr int kDesktopWidth = 980;
// A declared width is kept within these (the phone's browser did the same).
constexpr int kMinViewportWidth = 200;
constexpr int kMaxViewportWidth = 10000;

// What our own pages (text, pictures, errors) declare: the view's width.
constexpr char kDeviceWidthViewport[] = "<meta name=\"viewport\" content=\"width=device-width\">";

// `html` is the page's UTF-8; `device_width` the view's width in pixels.
int ViewportWidth(const std::string& html, int device_width);

// The width a viewport's content attribute asks for ("width=device-width,
// initial-scale=1"), or 0 when it asks for none that can be read.
int ViewportContentWidth(const std::string& content, int device_width);

}  // namespace page
