#include "framework/pinwheel/platform/page/shared/layout/line.height.inherited.h"

#include <strings.h>

#include <string>
#include <vector>

namespace page {

namespace {

// Whether a line height as written computes to a length its children
// should inherit instead of the value itself.
bool ComputesToLength(const char* value) {
  if (!value || !*value) return false;
  for (const char* keyword : {"normal", "inherit", "initial", "unset"})
    if (strcasecmp(value, keyword) == 0) return false;
  litehtml::css_length length;
  length.fromString(value);
  return !length.is_predefined() && length.units() != litehtml::css_units_none &&
         length.units() != litehtml::css_units_px;
}

}  // namespace

void InheritComputedLineHeights(const litehtml::element::ptr& root) {
  if (!root) return;
  bool given = false;
  // Iterative: a page may nest elements hundreds deep.
  std::vector<litehtml::element::ptr> stack{root};
  while (!stack.empty()) {
    const litehtml::element::ptr el = stack.back();
    stack.pop_back();
    const char* tag = el->get_tagName();
    if (tag && *tag && ComputesToLength(el->get_style_property("line-height", false, nullptr))) {
      el->add_style("line-height: " + std::to_string(el->line_height()) + "px", "");
      given = true;
    }
    for (size_t i = 0, n = el->get_children_count(); i < n; ++i)
      if (litehtml::element::ptr child = el->get_child(int(i))) stack.push_back(std::move(child));
  }
  if (given) root->parse_styles();
}

}  // namespace page
