/*
 * Finds the margin that blocks laid out as none pass on to a neighbour, and joins it to that
 * neighbour's own. TakesInFoldedBlocks checks the page's flag first, then asks for the margin
 * below and the one above, and leaves its own margin alone when the answer is -1.
 */
#include "framework/pinwheel/platform/page/shared/layout/margins.of.empty.blocks.h"

#include <memory>

#include "framework/pinwheel/platform/page/shared/page.clamped.h"
#include "framework/pinwheel/platform/page/shared/page.container.h"
#include "framework/pinwheel/platform/page/shared/layout/lines.at.br.h"
#include "framework/pinwheel/platform/page/shared/page.siblings.h"

namespace page {

const bool* FoldedBlocksNoted(const litehtml::element& el) {
  const std::shared_ptr<litehtml::document> document = el.get_document();
  const auto* container = document ? dynamic_cast<const PageContainer*>(document->container()) : nullptr;
  // The flag's address is handed out, so a caller asks once and still sees later changes.
  return container ? &container->FoldedBlocks() : nullptr;
}

int FoldedMarginBeside(litehtml::element& el, bool after, int parent_width) {
  const litehtml::element::ptr parent = el.parent();
  if (!parent) return -1;
  const int at = ChildIndex(*parent, el), n = int(parent->get_children_count());
  if (at < 0) return -1;
  int margin = 0;
  bool folded = false;
  for (int i = after ? at + 1 : at - 1; i >= 0 && i < n; i += after ? 1 : -1) {
    const litehtml::element::ptr sibling = parent->get_child(i);
    if (!sibling) continue;
    if (auto* empty = dynamic_cast<FoldedBlock*>(sibling.get()); empty && empty->Folded()) {
      const int m = empty->FoldedMargin(parent_width);
      if (m > margin) margin = m;
      folded = true;
      continue;
    }
    if (!ShowsInLine(*sibling)) continue;
    // No folded block lay between, so nothing is taken in; 0 would instead mean folded blocks
    // without a positive margin.
    if (!folded) return -1;
    if (after) return margin;
    // A block before them took them into its bottom margin; words set a
    // line, whose edge takes none.
    const bool words = sibling->is_inline_box() || sibling->get_display() == litehtml::display_inline ||
                       sibling->get_display() == litehtml::display_inline_text;
    return words ? margin : -1;
  }
  return folded ? margin : -1;
}

int CollapsedWith(int own, int folded) {
  if (own >= 0) return own > folded ? own : folded;
  // An own margin of -5 with 16 folded gives 11; adding as doubles keeps the sum from overflowing
  // before it is clamped.
  return ClampedInt(double(own) + folded);
}

}  // namespace page
