#include "framework/pinwheel/platform/page/shared/layout/shrink.to.fit.independent.of.offer.h"

#include <cstdint>
#include <unordered_map>

#include "framework/pinwheel/platform/page/shared/layout/litehtml.members.h"
#include "framework/pinwheel/platform/page/shared/layout/remembered.layout.h"

namespace page {

namespace {

bool Share(const litehtml::css_length& length) {
  return !length.is_predefined() && length.units() == litehtml::css_units_percentage;
}

// Whether a margin is a share or set to auto (its only word).
bool ShareOrAuto(const litehtml::css_length& length) { return length.is_predefined() || Share(length); }

// Whether nothing of the tag's own style sizes or places it by the width
// it is offered.
bool OwnStyleIgnoresOffer(const litehtml::html_tag& tag) {
  if (tag.get_display() == litehtml::display_table_caption) return false;
  if (tag.get_float() == litehtml::float_right) return false;
  const litehtml::element_position position = tag.get_element_position();
  if (position == litehtml::element_position_absolute || position == litehtml::element_position_fixed) return false;
  if (tag.*LitehtmlMembers::kTextAlign != litehtml::text_align_left) return false;
  for (auto length : {LitehtmlMembers::kCssWidth, LitehtmlMembers::kCssMinWidth, LitehtmlMembers::kCssMaxWidth,
                      LitehtmlMembers::kCssHeight, LitehtmlMembers::kCssTextIndent})
    if (Share(tag.*length)) return false;
  const litehtml::css_margins& margins = tag.*LitehtmlMembers::kCssMargins;
  if (ShareOrAuto(margins.left) || ShareOrAuto(margins.right) || Share(margins.top) || Share(margins.bottom))
    return false;
  const litehtml::css_margins& padding = tag.*LitehtmlMembers::kCssPadding;
  for (const litehtml::css_length* side : {&padding.left, &padding.right, &padding.top, &padding.bottom})
    if (Share(*side)) return false;
  const litehtml::css_offsets& offsets = tag.*LitehtmlMembers::kCssOffsets;
  for (const litehtml::css_length* side : {&offsets.left, &offsets.right, &offsets.top, &offsets.bottom})
    if (Share(*side)) return false;
  return true;
}

// Whether each element's box, and all it holds, ignores the offer: worked
// out once a layout, as the boxes around it ask.
using Found = std::unordered_map<const litehtml::element*, bool>;

bool IgnoresOffer(const litehtml::element& el, Found& found) {
  if (el.get_display() == litehtml::display_none) return true;
  const auto* tag = dynamic_cast<const litehtml::html_tag*>(&el);
  if (!tag) return true;  // text and spaces: their parent's style holds
  if (el.is_replaced()) return false;
  const size_t children = el.get_children_count();
  // A box of the engine's own making would not count its turns.
  if (children && !dynamic_cast<const remembered_layout::Remembering*>(&el)) return false;
  if (const auto it = found.find(&el); it != found.end()) return it->second;
  bool ignores = OwnStyleIgnoresOffer(*tag);
  for (size_t i = 0; ignores && i < children; ++i)
    if (const litehtml::element::ptr child = el.get_child(int(i))) ignores = IgnoresOffer(*child, found);
  found.emplace(&el, ignores);
  return ignores;
}

}  // namespace

bool ShrinksToContent(const litehtml::element& el) {
  const litehtml::style_display display = el.get_display();
  if (display == litehtml::display_table || display == litehtml::display_inline_table ||
      display == litehtml::display_inline_block)
    return true;
  return el.get_float() != litehtml::float_none;
}

bool ShrinksAlike(const litehtml::element& el) {
  if (!ShrinksToContent(el)) return false;
  // A largest width narrows what its content is laid out in below the
  // offer.
  const auto* tag = dynamic_cast<const litehtml::html_tag*>(&el);
  if (!tag || !(tag->*LitehtmlMembers::kCssMaxWidth).is_predefined()) return false;
  static thread_local uint64_t found_in = 0;
  static thread_local Found found;
  if (found_in != remembered_layout::CurrentLayout()) {
    found_in = remembered_layout::CurrentLayout();
    found.clear();
  }
  return IgnoresOffer(el, found);
}

}  // namespace page
