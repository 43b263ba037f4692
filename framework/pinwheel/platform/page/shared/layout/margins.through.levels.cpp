#include "framework/pinwheel/platform/page/shared/layout/margins.through.levels.h"

#include <litehtml/el_div.h>
#include <strings.h>

#include "framework/pinwheel/platform/page/shared/layout/element.corrections.h"
#include "framework/pinwheel/platform/page/shared/layout/lines.at.br.h"
#include "framework/pinwheel/platform/page/shared/layout/litehtml.members.h"

namespace page {

using litehtml::element;

namespace {

// An element's edges as they stand, to be put back.
struct Edges {
  explicit Edges(const element& el)
      : margins(el.*LitehtmlMembers::kMargins),
        padding(el.*LitehtmlMembers::kPadding),
        borders(el.*LitehtmlMembers::kBorders) {}
  void PutBack(element& el) const {
    el.*LitehtmlMembers::kMargins = margins;
    el.*LitehtmlMembers::kPadding = padding;
    el.*LitehtmlMembers::kBorders = borders;
  }
  litehtml::margins margins, padding, borders;
};

}  // namespace

element::ptr EdgeInFlow(const element& parent, bool first) {
  const int n = int(parent.get_children_count());
  for (int k = 0; k < n; ++k) {
    const element::ptr child = parent.get_child(first ? k : n - 1 - k);
    if (!child || !ShowsInLine(*child)) continue;
    if (child->get_float() != litehtml::float_none) continue;
    const litehtml::element_position position = child->get_element_position();
    if (position == litehtml::element_position_absolute || position == litehtml::element_position_fixed) continue;
    return child;
  }
  return nullptr;
}

int FirstChildTopMargin(const element& parent, int content_width) {
  const element::ptr first = EdgeInFlow(parent, true);
  if (!first || first->is_inline_box()) return 0;
  // A block made here takes in its own first child's margin likewise.
  // Worked out on the child, whose other edges are put back as its last
  // layout left them (a parent answered from an earlier layout does not
  // lay the child out again); its top margin stays worked out, as the
  // engine reads it before laying the child out.
  Edges laid_out(*first);
  first->calc_outlines(content_width);
  const int top = first->margin_top();
  laid_out.margins.top = top;
  laid_out.PutBack(*first);
  return top > 0 ? top : 0;
}

int LastChildKeptMargin(const element& parent) {
  const element::ptr last = EdgeInFlow(parent, false);
  if (!last || (last->get_display() != litehtml::display_block && last->get_display() != litehtml::display_table))
    return 0;
  if (last->border_bottom() + last->padding_bottom() == 0) return 0;
  return last->margin_bottom() > 0 ? last->margin_bottom() : 0;
}

int LeastHeight(const element& el, litehtml::css_length min_height) {
  if (min_height.is_predefined()) return 0;
  const std::shared_ptr<litehtml::document> document = el.get_document();
  if (!document) return 0;
  int of = 0;
  if (min_height.units() == litehtml::css_units_percentage) {
    const element::ptr parent = el.parent();
    if (!parent || !parent->get_predefined_height(of)) return 0;
  }
  const int least = document->cvt_units(min_height, el.get_font_size(), of);
  return least > 0 ? least : 0;
}

litehtml::element::ptr CollapsingBlock(const char* tag, const std::shared_ptr<litehtml::document>& document) {
  // The blocks of HTML's rendering rules that hold other blocks; the
  // margined ones (paragraphs, headings, lists) are made in
  // margins.quirks.and.empty.blocks.h.
  static const char* const kBlocks[] = {"center", "section", "article", "aside",      "header", "footer",  "nav",
                                        "main",   "address", "figure",  "figcaption", "form",   "details", "summary",
                                        "dd",     "dt",      "li",      "hgroup",     "search"};
  if (!tag) return nullptr;
  if (strcasecmp(tag, "div") == 0) return MakePageElement<Collapsing<litehtml::el_div>>(document);
  for (const char* block : kBlocks)
    if (strcasecmp(tag, block) == 0) return MakePageElement<Collapsing<litehtml::html_tag>>(document);
  return nullptr;
}

}  // namespace page
