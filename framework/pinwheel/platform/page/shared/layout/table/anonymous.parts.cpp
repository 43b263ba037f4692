#include "framework/pinwheel/platform/page/shared/layout/table/anonymous.parts.h"

#include <string>
#include <typeinfo>
#include <vector>

#include "framework/pinwheel/platform/page/shared/layout/element.corrections.h"

namespace page {

namespace {

// The display the engine gives each box it makes.
const char* DisplayName(litehtml::style_display display) {
  switch (display) {
    case litehtml::display_table:
      return "table";
    case litehtml::display_table_row_group:
      return "table-row-group";
    case litehtml::display_table_row:
      return "table-row";
    case litehtml::display_table_cell:
      return "table-cell";
    default:
      return nullptr;
  }
}

// The page's own element in place of `made`, the child of `parent`, styled
// as the engine styled it, with its children; null when it is none the
// engine makes.
litehtml::element::ptr Adopted(const litehtml::element::ptr& made, const litehtml::element::ptr& parent) {
  // The engine makes these as its plain element, which the container never
  // does (element.corrections.h).
  const litehtml::element& element = *made;
  if (typeid(element) != typeid(litehtml::html_tag)) return nullptr;
  const char* display = DisplayName(made->get_display());
  if (!display) return nullptr;
  auto own = MakePageElement<litehtml::html_tag>(made->get_document());
  own->add_style(std::string("display:") + display, "");
  own->parent(parent);
  own->parse_styles();
  for (size_t i = 0, n = made->get_children_count(); i < n; ++i)
    if (const litehtml::element::ptr child = made->get_child(int(i))) own->appendChild(child);
  return own;
}

}  // namespace

bool AdoptAnonymousBoxes(const litehtml::element::ptr& root) {
  if (!root) return false;
  bool adopted = false;
  // Iterative: a page may nest elements hundreds deep. Parents first, so
  // a box made around another is replaced before what it holds.
  std::vector<litehtml::element::ptr> stack{root};
  while (!stack.empty()) {
    const litehtml::element::ptr el = stack.back();
    stack.pop_back();
    auto* tag = dynamic_cast<litehtml::html_tag*>(el.get());
    if (!tag) continue;
    for (litehtml::element::ptr& child : tag->children()) {
      if (!child) continue;
      if (litehtml::element::ptr own = Adopted(child, el)) {
        child = own;
        adopted = true;
      }
      stack.push_back(child);
    }
  }
  return adopted;
}

}  // namespace page
