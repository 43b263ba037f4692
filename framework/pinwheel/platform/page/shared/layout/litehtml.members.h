#pragma once
// The one door to litehtml's protected members that the corrections read or
// set on elements other than their own: member pointers taken in a class
// derived from litehtml's, which reach the member on any element (a derived
// class's own access reaches it only through its own objects). Any thread
// that owns the element; the members stay the element's.
// A table grid's places are private to it, not protected: the one file
// that builds grids reaches them (table/grid.as.html.cpp).
#include <litehtml/litehtml.h>

namespace page {

struct LitehtmlMembers : litehtml::html_tag {
  // Every element's: its children, and its edges as its last layout worked
  // them out, in pixels.
  static constexpr litehtml::elements_vector litehtml::element::*kChildren = &LitehtmlMembers::m_children;
  static constexpr litehtml::margins litehtml::element::*kMargins = &LitehtmlMembers::m_margins;
  static constexpr litehtml::margins litehtml::element::*kPadding = &LitehtmlMembers::m_padding;
  static constexpr litehtml::margins litehtml::element::*kBorders = &LitehtmlMembers::m_borders;
  // Where its last layout put it.
  static constexpr litehtml::position litehtml::element::*kPosition = &LitehtmlMembers::m_pos;

  // A tag's: what its style gave its box.
  static constexpr litehtml::css_length litehtml::html_tag::*kCssWidth = &LitehtmlMembers::m_css_width;
  static constexpr litehtml::css_length litehtml::html_tag::*kCssMinWidth = &LitehtmlMembers::m_css_min_width;
  static constexpr litehtml::css_length litehtml::html_tag::*kCssMaxWidth = &LitehtmlMembers::m_css_max_width;
  static constexpr litehtml::css_length litehtml::html_tag::*kCssHeight = &LitehtmlMembers::m_css_height;
  static constexpr litehtml::css_length litehtml::html_tag::*kCssTextIndent = &LitehtmlMembers::m_css_text_indent;
  static constexpr litehtml::css_margins litehtml::html_tag::*kCssMargins = &LitehtmlMembers::m_css_margins;
  static constexpr litehtml::css_margins litehtml::html_tag::*kCssPadding = &LitehtmlMembers::m_css_padding;
  static constexpr litehtml::css_offsets litehtml::html_tag::*kCssOffsets = &LitehtmlMembers::m_css_offsets;
  static constexpr litehtml::text_align litehtml::html_tag::*kTextAlign = &LitehtmlMembers::m_text_align;
};

}  // namespace page
