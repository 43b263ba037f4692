#include "framework/pinwheel/platform/page/shared/layout/lines.at.br.h"

#include <litehtml/el_break.h>

#include <vector>

#include "framework/pinwheel/platform/page/shared/page.siblings.h"

namespace page {

namespace {

using litehtml::element;

bool Inline(const element& el) {
  const litehtml::style_display d = el.get_display();
  return d == litehtml::display_inline || d == litehtml::display_inline_text || d == litehtml::display_inline_block ||
         d == litehtml::display_inline_table;
}

// Whether nothing stands before the break in its line: going back from it
// through its siblings and out of the inline elements around it, a block's
// start or a block comes before any word, picture or other break.
bool OpensLine(const element& br) {
  const element* at = &br;
  for (element::ptr parent = br.parent(); parent; at = parent.get(), parent = parent->parent()) {
    for (int i = ChildIndex(*parent, *at) - 1; i >= 0; --i) {
      const element::ptr before = parent->get_child(i);
      if (!before || before->get_display() == litehtml::display_none || before->is_comment()) continue;
      if (before->is_break()) return false;
      if (!Inline(*before)) return true;  // a block: the break opens the line after it
      if (ShowsInLine(*before)) return false;
    }
    if (parent->get_display() != litehtml::display_inline) return true;
  }
  return true;
}

// Whether a block comes next after the break in its line: going on from it
// through its siblings and out of the inline elements around it, a block
// comes before any word, picture, other break or the end of the block the
// line lies in (the engine sets no line for a break that ends a block's
// last line). Floats and boxes placed outside the flow end no line.
bool EndsBeforeBlock(const element& br) {
  const element* at = &br;
  for (element::ptr parent = br.parent(); parent; at = parent.get(), parent = parent->parent()) {
    for (int i = ChildIndex(*parent, *at) + 1, n = int(parent->get_children_count()); i > 0 && i < n; ++i) {
      const element::ptr after = parent->get_child(i);
      if (!after) continue;
      if (after->is_break()) return false;  // set or not: a break is settled before those after it
      if (after->get_display() == litehtml::display_none || after->is_comment()) continue;
      if (after->get_float() != litehtml::float_none) continue;
      const litehtml::element_position place = after->get_element_position();
      if (place == litehtml::element_position_absolute || place == litehtml::element_position_fixed) continue;
      if (!Inline(*after)) return true;
      if (ShowsInLine(*after)) return false;
    }
    if (parent->get_display() != litehtml::display_inline) return false;
  }
  return false;
}

class LineBreak : public litehtml::el_break {
 public:
  explicit LineBreak(const std::shared_ptr<litehtml::document>& document) : el_break(document) {}
  void parse_styles(bool is_reparse) override {
    el_break::parse_styles(is_reparse);
    Settle();
  }
  // How the break is set, once the elements after it have their display
  // too (they have on a second call).
  void Settle() {
    if (m_display != litehtml::display_inline_block) return;
    if (OpensLine(*this)) {
      m_display = litehtml::display_block;
      m_css_height.set_value(float(line_height()), litehtml::css_units_px);
    } else if (EndsBeforeBlock(*this)) {
      // It ends the line right before a block, which ends it anyway: the
      // engine would start a line of its own for it, an empty one.
      m_display = litehtml::display_none;
    }
  }
};

}  // namespace

bool ShowsInLine(const element& el) {
  if (el.get_display() == litehtml::display_none || el.is_comment()) return false;
  if (el.get_display() == litehtml::display_inline_text) return !el.is_white_space();
  if (el.get_display() != litehtml::display_inline || el.is_replaced()) return true;
  for (size_t i = 0, n = el.get_children_count(); i < n; ++i)
    if (const element::ptr child = el.get_child(int(i)); child && ShowsInLine(*child)) return true;
  return false;
}

litehtml::element::ptr LineBreakElement(const std::shared_ptr<litehtml::document>& document) {
  return std::make_shared<LineBreak>(document);
}

void SettleLineBreaks(const litehtml::element::ptr& root) {
  std::vector<litehtml::element*> stack{root.get()};
  while (!stack.empty()) {
    element* el = stack.back();
    stack.pop_back();
    if (!el) continue;
    if (auto* br = dynamic_cast<LineBreak*>(el)) br->Settle();
    // In document order: a break ahead is settled before the one after it.
    for (size_t i = el->get_children_count(); i-- > 0;) stack.push_back(el->get_child(int(i)).get());
  }
}

}  // namespace page
