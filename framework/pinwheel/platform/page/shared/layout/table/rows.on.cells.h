#pragma once
// A table's rows kept where its cells' places start. The engine places a
// table's cells from the table's own top, below its captions, and draws
// them there, and moves each row down by the captions' height at every
// layout of the table: a row's place grew with each layout (a page of CSS
// tables with captions grew longer each time it was laid out again, and
// laid out with fewer layouts it was shorter), and added to its cells'
// when the page is walked (the reader's place, a tap). After each layout
// each row is put back at the table's top. The page engine's thread; the
// elements belong to the document that asked for them.
#include <litehtml/litehtml.h>

#include <utility>

namespace page {

// Puts each row of the laid-out grid back at its table's top.
void KeepRowsOnTheirCells(litehtml::table_grid& grid);

// An element whose rows stay on their cells when it is a table (an HTML
// <table>, a block styled display:table, a table the engine made around
// table parts without one).
template <class Element>
class RowsOnTheirCells : public Element {
 public:
  template <class... Args>
  explicit RowsOnTheirCells(Args&&... args) : Element(std::forward<Args>(args)...) {}

  int render(int x, int y, int max_width, bool second_pass = false) override {
    const int returned = Element::render(x, y, max_width, second_pass);
    const litehtml::style_display display = this->get_display();
    if (this->m_grid && (display == litehtml::display_table || display == litehtml::display_inline_table))
      KeepRowsOnTheirCells(*this->m_grid);
    return returned;
  }
};

}  // namespace page
