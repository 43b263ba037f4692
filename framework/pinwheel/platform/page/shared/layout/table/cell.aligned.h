#pragma once
// A table cell moved down within its row once a layout of its table. The
// engine moves a cell's lines down by the room its row leaves (half of it
// in the middle) after each layout of its table; a cell it did not lay out
// again since (its width the same) was moved already, and is moved from
// where its layout put it, not again. (How a table measures its cells:
// remembered.layout.h.)
// The page engine's thread; the elements belong to the document that
// asked for them.
#include <litehtml/litehtml.h>

#include <memory>

namespace page {

template <class Cell>
class AlignedCell : public Cell {
 public:
  explicit AlignedCell(const std::shared_ptr<litehtml::document>& document) : Cell(document) {}

  int render(int x, int y, int max_width, bool second_pass = false) override {
    m_aligned_by = 0;
    return Cell::render(x, y, max_width, second_pass);
  }

  void apply_vertical_align() override {
    if (this->m_boxes.empty()) return Cell::apply_vertical_align();
    for (const auto& box : this->m_boxes) box->y_shift(-m_aligned_by);
    const int top = this->m_boxes.front()->top();
    Cell::apply_vertical_align();
    m_aligned_by = this->m_boxes.front()->top() - top;
  }

 private:
  int m_aligned_by = 0;  // how far its lines were moved down since its layout
};

}  // namespace page
