#pragma once
// Empty blocks' margins folded as browsers fold them: an empty paragraph
// or heading takes no room, and its top and bottom margins collapse
// through it and with its neighbours' (a <p></p> between two blocks of no
// margins leaves one paragraph margin between them, as every Node.js API
// page's notes stand). litehtml would add them up, so such a block is laid
// out as none (margins.quirks.and.empty.blocks.h), and its margin is taken in here: into the
// bottom margin of the block before it, or where none is (it opens its
// parent, or follows words), into the top margin of the block after it.
// The page engine's thread; the elements belong to the document that
// asked for them.
#include <litehtml/litehtml.h>

#include <utility>

namespace page {

// A block that may be laid out as none for holding nothing, whose margins
// then fold into its neighbours'.
class FoldedBlock {
 public:
  // Whether it holds nothing and is laid out as none.
  virtual bool Folded() const = 0;
  // Its margin once its top and bottom collapse: the larger, of a parent
  // `parent_width` wide (0 for negative margins).
  virtual int FoldedMargin(int parent_width) = 0;

 protected:
  ~FoldedBlock() = default;
};

// The margin of the folded blocks next to `el` among its siblings (after
// it when `after`, else before it): the largest, when only folded blocks
// and what shows nothing lie between `el` and a block proper after it, or
// the parent's end (after), or the parent's start or words (before); -1
// when none is to be taken in.
int FoldedMarginBeside(litehtml::element& el, bool after, int parent_width);

// A margin of `own` collapsed with a folded block's `folded` (0 or more):
// the larger of two positive ones, or the sum with a negative one.
int CollapsedWith(int own, int folded);

// Where the page keeps whether the document of `el` holds any folded block
// (it lives as long as the document); null for a document of another
// container.
const bool* FoldedBlocksNoted(const litehtml::element& el);

// A block in its parent's flow whose margins take in the folded blocks'
// beside it, as above.
template <class Element>
class TakesInFoldedBlocks : public Element {
 public:
  template <class... Args>
  explicit TakesInFoldedBlocks(Args&&... args) : Element(std::forward<Args>(args)...) {}

  void calc_outlines(int parent_width) override {
    Element::calc_outlines(parent_width);
    if (!m_noted_asked) {
      m_noted = FoldedBlocksNoted(*this);
      m_noted_asked = true;
    }
    if (!m_noted || !*m_noted) return;
    if (this->get_display() != litehtml::display_block && this->get_display() != litehtml::display_list_item &&
        this->get_display() != litehtml::display_table)
      return;
    if (this->get_float() != litehtml::float_none) return;
    const litehtml::element_position position = this->get_element_position();
    if (position == litehtml::element_position_absolute || position == litehtml::element_position_fixed) return;
    const int below = FoldedMarginBeside(*this, true, parent_width);
    if (below >= 0) this->m_margins.bottom = CollapsedWith(this->m_margins.bottom, below);
    const int above = FoldedMarginBeside(*this, false, parent_width);
    if (above >= 0) this->m_margins.top = CollapsedWith(this->m_margins.top, above);
  }

 private:
  const bool* m_noted = nullptr;
  bool m_noted_asked = false;
};

}  // namespace page
