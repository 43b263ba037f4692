#pragma once
// A <details> as browsers show it: closed, only its first <summary> (the
// rest of what it holds takes no room and draws nothing); open, all of it.
// The summary opens with a disclosure triangle, ▸ closed and ▾ open, set
// before its first line as an inside list marker is; a summary whose
// first content is a block (a heading), or that holds nothing, has the
// triangle on a line of its own above it. A details without a summary
// shows the one browsers make for it: the triangle and the word "Details"
// on a line of its own. A tap on the summary opens or closes it; the page
// is then laid out again. The page engine's thread; the elements belong to
// the document that asked for them.
#include <litehtml/litehtml.h>

#include <memory>
#include <vector>

#include "framework/pinwheel/platform/page/shared/page.worker.protocol.h"

namespace page {

// The element for <details> or <summary>; nullptr for any other tag.
litehtml::element::ptr DetailsElement(const char* tag, const std::shared_ptr<litehtml::document>& document);

// Closes each <details> under `root` that the page did not mark open, once
// the whole tree is made and styled (what it folds away is styled too, and
// shown as it was made when it opens); then opens or closes each named in
// `states` (by its index among the page's <details>: in document order,
// those folded inside others counted), as the reader left them on an
// earlier layout of the same page. An index the page does not have is
// passed over.
void FoldDetails(const litehtml::element::ptr& root, const std::vector<DetailsState>& states = {});

// Opens or closes the <details> whose summary lies at the document point
// (x, y), and says which and how it was left in `toggled`; false when no
// summary is drawn there (nothing changes). The page is to be laid out
// again.
bool ToggleDetailsAt(const litehtml::element::ptr& root, int x, int y, DetailsState* toggled);

// Whether the <details> whose summary `el` is or lies in is open; false
// when it lies in none, for tests.
bool DetailsOpen(const litehtml::element::ptr& el);

}  // namespace page
