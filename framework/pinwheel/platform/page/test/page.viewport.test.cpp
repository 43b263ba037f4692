// The width a page is laid out at, from what its head declares, in a view
// 320 pixels wide: read from the page's parse as the worker reads it, and
// its values as browsers read them.
#include <gtest/gtest.h>

#include "framework/pinwheel/platform/page/shared/page.viewport.h"
#include "framework/pinwheel/platform/page/shared/web.page.h"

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
    {"too narrow a number is raised to a tenth of the view", "<meta name=viewport content=\"width=0\">", 32},
    {"too wide a number is lowered", "<meta name=viewport content=\"width=1e30\">", 10000},
    {"a scale alone: the width it shows", "<meta name=viewport content=\"initial-scale=2\">", 160},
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

// Values as browsers read them: a leading decimal number and nothing else
// (never hexadecimal, never "inf"), a width kept within 1..10,000, a scale
// within 0.1..10, and a value that starts with no number ignored; and no
// width narrower than the view shows at ten times, so that no page opens
// (and stays, the fit being as far out as it zooms) at more than 10x. Every
// width here is one the worker lays out (0: none declared).
TEST(PageViewport, ValuesAreLeadingDecimalNumbersKeptWithinTheBrowsersRanges) {
  const struct {
    const char* content;
    int width;
  } cases[] = {
      {"width=6000", 6000},
      {"width=10000", 10000},
      {"width=100000", 10000},
      {"width=1e400", 10000},  // past a double: the largest width
      {"width=0x2710", 32},  // "0", then letters: not 10,000
      {"width=0", 32},
      {"width=.4", 32},
      {"width=1", 32},
      {"width=2", 32},
      {"width=10", 32},
      {"width=31.4", 32},
      {"width=33", 33},
      {"width=600.6", 601},
      {"width=200em", 200},  // an exponent needs digits
      {"width=1.5e3", 1500},
      {"width=inf", 0},
      {"width=nan", 0},
      {"width=-600", 0},
      {"width=+600", 0},
      {"width=", 0},
      {"width=device-width", 320},
      {"initial-scale=1e-308", 3200},  // kept at 0.1: the view's width ten times over
      {"initial-scale=0", 3200},
      {"initial-scale=1e-400", 3200},
      {"initial-scale=1e308", 32},  // kept at 10
      {"initial-scale=0x10", 3200},  // "0"
      {"initial-scale=inf", 0},
      {"initial-scale=-1", 0},
      {"initial-scale=1", 320},
      {"width=wide, initial-scale=0.5", 640},  // a width that cannot be read leaves the scale
      {"width=800, initial-scale=0.5", 800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(page::ViewportContentWidth(c.content, 320), c.width);
    EXPECT_EQ(page::LayoutWidth(c.content, 320), c.width > 0 ? c.width : page::kDesktopWidth);
  }
}

}  // namespace
