// Monospace text at the sizes browsers give it (layout/monospace.size.h): 13 px
// where no size is set, the keywords at the monospace family's sizes, a
// relative size scaled by 13/16 where the text turns monospace and back by
// 16/13, and an absolute size or a family list that names another face
// first kept. Each expected size is Debian's chromium's computed size for
// the same markup, rounded to the engine's whole pixels.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/pinwheel/platform/page/shared/page.viewport.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"

namespace {

TEST(PageMonospace, TextIsSizedAsBrowsersSizeIt) {
  const struct {
    const char* markup;  // the element measured has id=m
    int pixels;          // chromium's size, rounded
  } cases[] = {
      {"<span id=m style='font-family:monospace'>a</span>", 13},
      {"<code id=m>a</code>", 13},
      {"<tt id=m>a</tt>", 13},
      {"<pre id=m>a</pre>", 13},
      {"<pre><code id=m>a</code></pre>", 13},
      {"<span id=m style='font-family:monospace;font-size:1em'>a</span>", 13},
      {"<span id=m style='font-family:monospace;font-size:90%'>a</span>", 12},  // 11.7
      {"<span id=m style='font-family:monospace, monospace'>a</span>", 16},
      {"<span id=m style=\"font-family:'Courier New', monospace\">a</span>", 16},
      {"<span style='font-family:monospace'><span id=m style='font-family:sans-serif'>a</span></span>", 16},
      {"<span style='font-family:monospace'><span id=m style='font-family:sans-serif;font-size:1em'>a</span></span>",
       16},
      {"<span id=m style='font-family:monospace;font-size:xx-small'>a</span>", 9},
      {"<span id=m style='font-family:monospace;font-size:small'>a</span>", 12},
      {"<span id=m style='font-family:monospace;font-size:large'>a</span>", 16},
      {"<span id=m style='font-family:monospace;font-size:x-large'>a</span>", 20},
      {"<span id=m style='font-family:monospace;font-size:xx-large'>a</span>", 26},
      {"<div style='font-size:12px'><code id=m>a</code></div>", 12},
      {"<div style='font-size:0.9em'><code id=m>a</code></div>", 12},  // 11.7
      {"<div style='font-size:small'><code id=m>a</code></div>", 12},
      {"<div style='font-size:larger'><code id=m>a</code></div>", 16},  // 15.6
      {"<pre id=m style='font-size:16px'>a</pre>", 16},
      {"<p id=m>a</p>", 16},
  };
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markup);
    page::WebPage web(pagetest::TheStylesheet(), &fonts, page::kDesktopWidth, 100);
    std::string reason;
    ASSERT_TRUE(web.Load(std::string("<!DOCTYPE html><body>") + c.markup, "http://127.0.0.1/a.html", &reason));
    const litehtml::element::ptr m = web.Root()->select_one("#m");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->get_font_size(), c.pixels);
  }
}

}  // namespace
