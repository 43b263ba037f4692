#pragma once
// The boxes the engine makes itself made again as the page's own. Table
// parts without their table (a block styled display:table-cell, a row, a
// row group, and what a table or row holds that is no part of one) are
// wrapped by the engine in a table, row group, row or cell of its own
// making, made as its plain element, not through the container: their
// layouts were not remembered (remembered.layout.h), so each level of
// such parts nested multiplied the work (16 levels of lone cells took the
// worker's whole 10 s). Each is replaced by the page's own element of the
// same style, holding the same children. The document's root does it when
// the engine starts the tree, right after it made those boxes and before
// any table's grid is built: the engine's own grid costs rows x cells,
// ours (grid.as.html.h) is bounded. The page engine's thread; the tree
// stays the document's.
#include <litehtml/litehtml.h>

#include <utility>

namespace page {

// Replaces every box of the engine's own making in the tree under `root`;
// whether there was any.
bool AdoptAnonymousBoxes(const litehtml::element::ptr& root);

// An element that, as the document's root, adopts them as it starts.
template <class Element>
class AdoptsAnonymousBoxes : public Element {
 public:
  template <class... Args>
  explicit AdoptsAnonymousBoxes(Args&&... args) : Element(std::forward<Args>(args)...) {}

  void init() override {
    if (!this->parent()) AdoptAnonymousBoxes(this->shared_from_this());
    Element::init();
  }
};

}  // namespace page
