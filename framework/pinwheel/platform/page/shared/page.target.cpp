#include "framework/pinwheel/platform/page/shared/page.target.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "framework/pinwheel/platform/page/shared/page.clamped.h"
#include "framework/pinwheel/platform/page/shared/page.host.h"

namespace page {

namespace {

using litehtml::element;

// Hidden by its style (display: none), as against laid out as nothing for
// holding nothing shown (an empty <a name>, an empty paragraph), which a
// browser still scrolls to: where what follows it starts.
bool StyledHidden(const element& el) {
  const char* display = el.get_style_property("display", false);
  return display && strcmp(display, "none") == 0;
}

// An element whose own place the layout does not give: an inline one
// other than a picture (its words are placed in its block's lines,
// relative to that block; an empty one, as `<span id>` before a heading,
// has none), a
// table's row or group of rows (its cells are placed in the table), or one
// laid out as nothing. Its top is that of the first thing shown from it on.
bool Placeless(const element& el) {
  switch (el.get_display()) {
    case litehtml::display_none:
    case litehtml::display_table_row:
    case litehtml::display_table_row_group:
    case litehtml::display_table_header_group:
    case litehtml::display_table_footer_group:
      return true;
    case litehtml::display_inline:
      return el.get_children_count() > 0 || !el.is_replaced();
    default:
      return false;
  }
}

struct Named {
  bool found = false;
  bool hidden = false;   // it or an element around it is styled as none
  bool pending = false;  // its top is that of the next thing shown
  double top = 0;
};

// Walks the page in its order for the first element whose id is `name`
// (the walk ends once it is placed) and the first <a> named so.
class Search {
 public:
  explicit Search(const std::string& name) : m_name(name) {}

  // `origin_y`: where the content box the element is placed in starts.
  // True once the element with the id is found and placed.
  bool Walk(const element::ptr& el, double origin_y, bool hidden) {
    hidden = hidden || StyledHidden(*el);
    const litehtml::position& pos = el->get_position();
    const bool placeless = Placeless(*el);
    // A thing shown places what waits for the next one: its margin's top,
    // where an empty element before it would start.
    if (!hidden && !placeless && !el->skip() && !el->is_white_space()) {
      const double margin_top = origin_y + pos.y - el->padding_top() - el->border_top() - el->margin_top();
      for (Named* named : {&m_id, &m_name_a})
        if (named->pending) named->pending = false, named->top = margin_top;
      if (m_id.found && !m_id.pending) return true;
    }
    const double top = origin_y + pos.y - el->padding_top() - el->border_top();
    if (const char* id = el->get_attr("id"); id && m_name == id) {
      m_id = Named{true, hidden, placeless && !hidden, top};
      if (!m_id.pending) return true;
    } else if (!m_name_a.found && std::strcmp(el->get_tagName(), "a") == 0) {
      if (const char* a_name = el->get_attr("name"); a_name && m_name == a_name)
        m_name_a = Named{true, hidden, placeless && !hidden, top};
    }
    // An inline element's words are placed in the block around it.
    const double inner_y = el->get_display() == litehtml::display_inline ? origin_y : origin_y + pos.y;
    for (size_t i = 0, n = el->get_children_count(); i < n; ++i) {
      const element::ptr child = el->get_child(int(i));
      if (child && Walk(child, inner_y, hidden)) return true;
    }
    return false;
  }

  // The element meant, once the walk is over: the id's before the <a>'s;
  // one still waiting for what follows it lies at the page's end.
  Named Meant(double end) const {
    Named meant = m_id.found ? m_id : m_name_a;
    if (meant.pending) meant.top = end;
    return meant;
  }

 private:
  const std::string& m_name;
  Named m_id, m_name_a;
};

bool Find(const element::ptr& root, const std::string& name, Named* found) {
  Search search(name);
  search.Walk(root, 0, false);
  *found = search.Meant(root->get_position().height);
  return found->found;
}

bool IsTop(const std::string& name) { return name.size() == 3 && strcasecmp(name.c_str(), "top") == 0; }

}  // namespace

Fragment FindFragment(const element::ptr& root, const std::string& fragment, int* top) {
  *top = 0;
  if (fragment.empty()) return Fragment::kFound;
  if (!root) return Fragment::kMissing;
  Named found;
  const std::string decoded = PercentDecode(fragment);
  if (!Find(root, fragment, &found) && !(decoded != fragment && Find(root, decoded, &found)))
    return IsTop(decoded) ? Fragment::kFound : Fragment::kMissing;
  if (found.hidden) return Fragment::kMissing;
  *top = std::max(0, ClampedInt(found.top));
  return Fragment::kFound;
}

}  // namespace page
