#include "framework/pinwheel/platform/page/shared/layout/shrink.to.fit.independent.of.offer.h"

#include <cstdint>
#include <unordered_map>

#include "framework/pinwheel/platform/page/shared/layout/remembered.layout.h"

namespace page {

namespace {

// What a tag's box was given by its style, read through the engine's own
// members (a member pointer taken in a derived class reaches them on any
// tag).
struct Style : litehtml::html_tag {
  static constexpr litehtml::css_length litehtml::html_tag::*kWidth = &Style::m_css_width;
  static constexpr litehtml::css_length litehtml::html_tag::*kMinWidth = &Style::m_css_min_width;
  static constexpr litehtml::css_length litehtml::html_tag::*kMaxWidth = &Style::m_css_max_width;
  static constexpr litehtml::css_length litehtml::html_tag::*kHeight = &Style::m_css_height;
  static constexpr litehtml::css_length litehtml::html_tag::*kIndent = &Style::m_css_text_indent;
  static constexpr litehtml::css_margins litehtml::html_tag::*kMargins = &Style::m_css_margins;
  static constexpr litehtml::css_margins litehtml::html_tag::*kPadding = &Style::m_css_padding;
  static constexpr litehtml::css_offsets litehtml::html_tag::*kOffsets = &Style::m_css_offsets;
  static constexpr litehtml::text_align litehtml::html_tag::*kAlign = &Style::m_text_align;
};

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
  if (tag.*Style::kAlign != litehtml::text_align_left) return false;
  for (auto length : {Style::kWidth, Style::kMinWidth, Style::kMaxWidth, Style::kHeight, Style::kIndent})
    if (Share(tag.*length)) return false;
  const litehtml::css_margins& margins = tag.*Style::kMargins;
  if (ShareOrAuto(margins.left) || ShareOrAuto(margins.right) || Share(margins.top) || Share(margins.bottom))
    return false;
  const litehtml::css_margins& padding = tag.*Style::kPadding;
  for (const litehtml::css_length* side : {&padding.left, &padding.right, &padding.top, &padding.bottom})
    if (Share(*side)) return false;
  const litehtml::css_offsets& offsets = tag.*Style::kOffsets;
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
  if (!tag || !(tag->*Style::kMaxWidth).is_predefined()) return false;
  static thread_local uint64_t found_in = 0;
  static thread_local Found found;
  if (found_in != remembered_layout::CurrentLayout()) {
    found_in = remembered_layout::CurrentLayout();
    found.clear();
  }
  return IgnoresOffer(el, found);
}

}  // namespace page
