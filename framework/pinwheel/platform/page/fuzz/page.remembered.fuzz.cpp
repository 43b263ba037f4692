// Arbitrary bytes as a page, laid out with and without boxes remembering
// their layout (layout/remembered.layout.h): every box must stand where it
// stands laid out afresh, and laid out again where its first layout put
// it, either way; a page that differs aborts with both boxes. Laid out
// afresh, a deep nesting of boxes that shrink to their content costs a
// power of its depth: one that nests them deeper than the product's own
// layout can be compared for in the input's seconds is left out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/app/page.source.h"
#include "framework/pinwheel/platform/page/fuzz/page.fuzz.stylesheet.h"
#include "framework/pinwheel/platform/page/shared/layout/remembered.layout.h"
#include "framework/pinwheel/platform/page/shared/web.page.h"
#include "framework/pinwheel/platform/page/test/page.laid.out.boxes.h"

namespace {

// The most boxes laid out at more than one width (floats, inline-blocks,
// positioned boxes, tables and their cells) one inside another.
int ShrinkingDepth(const litehtml::element::ptr& el) {
  int deepest = 0;
  for (size_t i = 0, n = el->get_children_count(); i < n; ++i) {
    const int d = ShrinkingDepth(el->get_child(int(i)));
    if (d > deepest) deepest = d;
  }
  const litehtml::style_display display = el->get_display();
  const bool shrinks = el->get_float() != litehtml::float_none || display == litehtml::display_inline_block ||
                       display == litehtml::display_table || display == litehtml::display_inline_table ||
                       display == litehtml::display_table_cell ||
                       el->get_element_position() == litehtml::element_position_absolute ||
                       el->get_element_position() == litehtml::element_position_fixed;
  return deepest + (shrinks ? 1 : 0);
}

constexpr int kDeepestCompared = 7;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const page::Stylesheet& stylesheet = pagefuzz::TheStylesheet();
  static page::PageFonts fonts(QM_PAGE_FONT_DIR);
  if (size < 1) return 0;
  // The first byte picks the width, from a phone's narrowest column up.
  const int width = 40 + data[0] * 4;
  const std::string html =
      page::PageSource(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), "text/html");
  // Each way, the boxes after the first layout and after the second.
  std::vector<std::string> boxes[2][2];
  for (const bool remembered : {true, false}) {
    page::remembered_layout::SetEnabled(remembered);
    page::WebPage web(stylesheet, &fonts, width, 64);
    std::string reason;
    const bool loaded = web.Load(html, "http://127.0.0.1/a/b.html", &reason);
    page::remembered_layout::SetEnabled(true);
    if (!loaded || (remembered && ShrinkingDepth(web.Root()) > kDeepestCompared)) return 0;
    pagetest::LaidOutBoxes(web.Root(), &boxes[remembered][0]);
    page::remembered_layout::SetEnabled(remembered);
    web.Relayout();
    page::remembered_layout::SetEnabled(true);
    pagetest::LaidOutBoxes(web.Root(), &boxes[remembered][1]);
    const std::string moved = pagetest::FirstDifference(boxes[remembered][0], boxes[remembered][1]);
    if (!moved.empty()) {
      std::fprintf(stderr, "laid out again at %d px (%s), the page moved: %s\n", width,
                   remembered ? "remembered" : "afresh", moved.c_str());
      std::abort();
    }
  }
  const std::string difference = pagetest::FirstDifference(boxes[false][1], boxes[true][1]);
  if (!difference.empty()) {
    std::fprintf(stderr, "laid out afresh and remembered at %d px, the page differs: %s\n", width, difference.c_str());
    std::abort();
  }
  return 0;
}
