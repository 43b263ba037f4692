#pragma once
// What every element the page engine makes for a tag is made with, around
// what it makes of the tag itself: its lines broken by their text's own
// white-space (lines.by.own.white.space.h), the spaces skipped in its lines
// placed afresh (spaces.skipped.in.lines.h), its lines' struts set as the
// line height quirk sets them (line.strut.quirk.h), the margins of empty
// blocks beside it taken in (margins.of.empty.blocks.h), the blocks it places
// by their margins and widths as they are (margins.before.placing.h,
// widths.before.placing.h), its floats held where a layout clears them
// (floats.held.where.cleared.h), its monospace text sized as browsers size it
// (monospace.size.h), a table's rows kept on its cells
// (table/rows.on.cells.h) and its grid built as HTML builds it
// (table/grid.as.html.h), its layout remembered within a layout
// (remembered.layout.h), and the engine's own boxes adopted by the root
// (table/anonymous.parts.h). The page engine's thread; the elements belong to
// the document that asked for them.
#include <litehtml/litehtml.h>

#include <memory>
#include <utility>

#include "framework/pinwheel/platform/page/shared/layout/floats.held.where.cleared.h"
#include "framework/pinwheel/platform/page/shared/layout/line.strut.quirk.h"
#include "framework/pinwheel/platform/page/shared/layout/lines.by.own.white.space.h"
#include "framework/pinwheel/platform/page/shared/layout/margins.before.placing.h"
#include "framework/pinwheel/platform/page/shared/layout/margins.of.empty.blocks.h"
#include "framework/pinwheel/platform/page/shared/layout/monospace.size.h"
#include "framework/pinwheel/platform/page/shared/layout/remembered.layout.h"
#include "framework/pinwheel/platform/page/shared/layout/spaces.skipped.in.lines.h"
#include "framework/pinwheel/platform/page/shared/layout/table/anonymous.parts.h"
#include "framework/pinwheel/platform/page/shared/layout/table/grid.as.html.h"
#include "framework/pinwheel/platform/page/shared/layout/table/rows.on.cells.h"
#include "framework/pinwheel/platform/page/shared/layout/widths.before.placing.h"

namespace page {

template <class Element>
using PageElement = AdoptsAnonymousBoxes<
    RememberedLayout<FreshWidths<FreshMargins<TakesInFoldedBlocks<FloatsHeldWhereCleared<MonospaceSized<
        OwnWhiteSpace<SkippedSpacesPlacedAfresh<QuirkyStrut<RowsOnTheirCells<GridAsHtml<Element>>>>>>>>>>>>;

template <class Element, class... Args>
std::shared_ptr<PageElement<Element>> MakePageElement(Args&&... args) {
  return std::make_shared<PageElement<Element>>(std::forward<Args>(args)...);
}

// The element for a tag litehtml makes as a plain element (a span, a
// list, a section of its own naming), its borders as margins.and.undrawn.borders.h says;
// nullptr for the tags it makes elements of its own kind for, which stay
// as it makes them.
litehtml::element::ptr PlainPageElement(const char* tag, const std::shared_ptr<litehtml::document>& document);

}  // namespace page
