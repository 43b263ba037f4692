// The width a page is laid out at, from what its head declares, in a view
// 320 pixels wide.
#include <gtest/gtest.h>

#include "framework/pinwheel/platform/page/page.viewport.h"

namespace {

struct Case {
  const char* name;
  const char* html;
  int width;
};

const Case kCases[] = {
    {"nothing declared: the desktop width", "<html><head><title>t</title></head><body><p>x</p></body></html>", 980},
    {"no head at all", "<p>just a paragraph</p>", 980},
    {"the device width", "<head><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"></head>", 320},
    {"names and keys in any case, spaces around =",
     "<HEAD><META NAME=\"ViewPort\" CONTENT=\"initial-scale = 1.0 ; WIDTH = Device-Width\"></HEAD>", 320},
    {"a number of pixels", "<meta name=viewport content=\"width=600\">", 600},
    {"a number with a unit", "<meta name=viewport content=\"width=480px\">", 480},
    {"too narrow a number is raised", "<meta name=viewport content=\"width=20\">", 200},
    {"too wide a number is lowered", "<meta name=viewport content=\"width=1e30\">", 10000},
    {"a scale alone: the width it shows", "<meta name=viewport content=\"initial-scale=2\">", 200},
    {"a width that is no number", "<meta name=viewport content=\"width=wide\">", 980},
    {"a negative width", "<meta name=viewport content=\"width=-5\">", 980},
    {"an empty content", "<meta name=viewport content=\"\">", 980},
    {"another meta is not the viewport", "<meta name=\"description\" content=\"width=400\">", 980},
    {"the first viewport counts", "<meta name=viewport content=\"width=400\"><meta name=viewport content=\"width=800\">",
     400},
    {"a declaration in the body is not read",
     "<html><head></head><body><meta name=viewport content=\"width=device-width\"></body></html>", 980},
};

TEST(PageViewport, WidthFromTheHead) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page::ViewportWidth(c.html, 320), c.width);
  }
}

}  // namespace
