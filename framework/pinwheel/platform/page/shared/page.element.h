#pragma once
// What every element the page engine makes for a tag is made with, around
// what it makes of the tag itself: its lines broken by their text's own
// white-space (page.white.space.h), the blocks it places by their margins
// as they are (page.fresh.margins.h), its place forgotten before each
// layout (page.fresh.place.h), its floats held where a layout clears them
// (page.floats.holder.h), its monospace text sized as browsers size it
// (page.monospace.h), a table's rows kept on its cells
// (page.table.rows.h), and its layout remembered within a layout
// (page.remembered.layout.h). The page engine's thread; the elements belong
// to the document that asked for them.
#include <litehtml/litehtml.h>

#include <memory>
#include <utility>

#include "framework/pinwheel/platform/page/shared/page.floats.holder.h"
#include "framework/pinwheel/platform/page/shared/page.fresh.margins.h"
#include "framework/pinwheel/platform/page/shared/page.fresh.place.h"
#include "framework/pinwheel/platform/page/shared/page.monospace.h"
#include "framework/pinwheel/platform/page/shared/page.remembered.layout.h"
#include "framework/pinwheel/platform/page/shared/page.table.rows.h"
#include "framework/pinwheel/platform/page/shared/page.white.space.h"

namespace page {

template <class Element>
using PageElement = RememberedLayout<
    FreshPlace<FreshMargins<FloatsHolder<MonospaceSized<OwnWhiteSpace<RowsOnTheirCells<Element>>>>>>>;

template <class Element, class... Args>
std::shared_ptr<PageElement<Element>> MakePageElement(Args&&... args) {
  return std::make_shared<PageElement<Element>>(std::forward<Args>(args)...);
}

// The element for a tag litehtml makes as a plain element (a span, a
// list, a section of its own naming), its borders as page.borders.h says;
// nullptr for the tags it makes elements of its own kind for, which stay
// as it makes them.
litehtml::element::ptr PlainPageElement(const char* tag, const std::shared_ptr<litehtml::document>& document);

}  // namespace page
