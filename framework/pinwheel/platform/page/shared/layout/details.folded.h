#pragma once
// A <details> as browsers show it: closed, only its first <summary> (the
// rest of what it holds takes no room and draws nothing); open, all of it.
// The summary opens with a disclosure triangle, ▸ closed and ▾ open, set
// before its first line as an inside list marker is. A tap on the summary
// opens or closes it; the page is then laid out again. The page engine's
// thread; the elements belong to the document that asked for them.
#include <litehtml/litehtml.h>

#include <memory>

namespace page {

// The element for <details> or <summary>; nullptr for any other tag.
litehtml::element::ptr DetailsElement(const char* tag, const std::shared_ptr<litehtml::document>& document);

// Closes each <details> under `root` that the page did not mark open, once
// the whole tree is made and styled (what it folds away is styled too, and
// shown as it was made when it opens).
void FoldDetails(const litehtml::element::ptr& root);

// Opens or closes the <details> whose summary `el` is or lies in; false
// when it lies in none (nothing changes). The page is to be laid out again.
bool ToggleDetails(const litehtml::element::ptr& el);

// Whether the <details> whose summary `el` is or lies in is open; false
// when it lies in none, for tests.
bool DetailsOpen(const litehtml::element::ptr& el);

}  // namespace page
