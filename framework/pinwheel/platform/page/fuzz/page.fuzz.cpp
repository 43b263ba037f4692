// Arbitrary bytes as a page: the source made UTF-8, the bounds checked and
// its viewport read, litehtml's layout through our container, and a draw
// into a small picture from two scroll offsets, with a click in it, the
// block under a point and a relayout keeping a place.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/pinwheel/platform/page/app/page.source.h"
#include "framework/pinwheel/platform/page/fuzz/page.fuzz.stylesheet.h"
#include "framework/pinwheel/platform/page/shared/web.page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const page::Stylesheet& stylesheet = pagefuzz::TheStylesheet();
  static page::PageFonts fonts(QM_PAGE_FONT_DIR);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  page::WebPage web(stylesheet, &fonts, 96, 64);
  std::string reason;
  // Laid out as the worker lays it out: at the width its viewport asks for.
  if (!web.LoadInView(page::PageSource(bytes, size % 2 ? "text/html" : "text/plain"), "http://127.0.0.1/a/b.html", 96,
                      64, &reason))
    return 0;
  page::Canvas canvas(96, 64);
  web.Draw(&canvas, 0);
  web.Draw(&canvas, web.Height() / 2);
  web.LinkAt(10, 10);
  // A summary there opens or closes its details, drawn so.
  if (web.ToggleDetailsAt(10, 10)) web.Draw(&canvas, 0);
  // The block a double tap means, and a relayout keeping the place.
  page::PageBox block;
  web.BlockAt(20, 30, &block);
  web.RelayoutKeeping(page::PageBox{0, double(web.Height() / 2), 96, 64});
  return 0;
}
