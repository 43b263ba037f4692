#include "framework/pinwheel/platform/page/shared/layout/details.folded.h"

#include <strings.h>

#include <cmath>
#include <vector>

#include "framework/pinwheel/platform/page/shared/layout/element.corrections.h"
#include "framework/pinwheel/platform/page/shared/layout/margins.through.levels.h"

namespace page {

namespace {

bool Is(const litehtml::element& el, const char* tag) {
  const char* name = el.get_tagName();
  return name && strcasecmp(name, tag) == 0;
}

// The triangles drawn before a summary (a list marker's symbols), in UTF-8.
constexpr char kClosedMarker[] = "\xE2\x96\xB8";  // U+25B8
constexpr char kOpenMarker[] = "\xE2\x96\xBE";    // U+25BE
// How far a browser sets a summary's text after the start of its line, the
// triangle and the gap after it, in ems of the summary's font (measured:
// 16.94 px at 16 px, 33.91 at 32; not the width of the symbol as text).
constexpr double kMarkerEms = 1.06;
// The summary browsers make for a details that has none.
constexpr char kMadeSummary[] = "Details";

int MarkerWidth(const litehtml::element& el) { return int(std::lround(el.get_font_size() * kMarkerEms)); }

// The triangle, and the words after it when given, drawn on a line of
// `el`'s text that starts at (x, top) and is `height` high, as high as
// its text's.
void DrawMarker(litehtml::html_tag& el, litehtml::uint_ptr hdc, int x, int top, int height, bool open,
                const char* words, const litehtml::position* clip) {
  litehtml::font_metrics metrics;
  const litehtml::uint_ptr font = el.get_font(&metrics);
  const std::shared_ptr<litehtml::document> document = el.get_document();
  litehtml::document_container* container = document->container();
  const int width = MarkerWidth(el);
  const int words_width = words ? container->text_width(words, font) : 0;
  const int text_top = top + (height - metrics.height) / 2;
  const litehtml::position line(x, text_top, width + words_width, metrics.height);
  if (clip && !clip->does_intersect(&line)) return;
  const litehtml::web_color color = el.get_color("color", true, litehtml::web_color(0, 0, 0));
  container->draw_text(hdc, open ? kOpenMarker : kClosedMarker, font, color,
                       litehtml::position(x, text_top, width, metrics.height));
  if (words)
    container->draw_text(hdc, words, font, color, litehtml::position(x + width, text_top, words_width, metrics.height));
}

// A block's line of its own above its content, which it takes as padding
// (so that no margin of its first child folds through it): where the
// triangle stands when no line of its text has room for it.
template <class Element>
class MarkerLine : public Collapsing<Element> {
 public:
  explicit MarkerLine(const std::shared_ptr<litehtml::document>& document) : Collapsing<Element>(document) {}

 protected:
  void TakeInMargins(int parent_width) override {
    this->m_padding.top = ClampedInt(double(this->m_padding.top) + m_marker_line);
    Collapsing<Element>::TakeInMargins(parent_width);
  }
  // The line's top in the coordinates the block is placed in.
  int LineTop() const { return ClampedInt(double(this->m_pos.y) - m_marker_line); }

  int m_marker_line = 0;  // its height, 0 for none
};

// A <summary>: the first of its <details> opens with the triangle.
class Summary : public MarkerLine<litehtml::html_tag> {
 public:
  explicit Summary(const std::shared_ptr<litehtml::document>& document) : MarkerLine(document) {}

  void parse_styles(bool is_reparse) override {
    MarkerLine::parse_styles(is_reparse);
    m_indent = m_css_text_indent;
    m_marker_width = 0;
    m_marker_line = 0;
    if (!Marked()) return;
    m_marker_width = MarkerWidth(*this);
    // A block first, or nothing at all: the triangle has a line of its own
    // (the children are styled by now).
    const litehtml::element::ptr first = EdgeInFlow(*this, true);
    if (!first || !first->is_inline_box()) {
      m_marker_line = line_height();
      return;
    }
    // The marker stands where the first line starts, which moves past it;
    // an indent in other units than pixels is kept as it is.
    if (m_css_text_indent.is_predefined() || m_css_text_indent.units() == litehtml::css_units_px)
      m_css_text_indent.set_value(m_indent.is_predefined() ? float(m_marker_width) : m_indent.val() + m_marker_width,
                                  litehtml::css_units_px);
  }

  void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
    MarkerLine::draw(hdc, x, y, clip);
    if (!Marked() || m_marker_width <= 0 || !is_visible()) return;
    if (m_marker_line > 0)
      return DrawMarker(*this, hdc, x + m_pos.x, y + LineTop(), m_marker_line, Open(), nullptr, clip);
    // On the first line, where its text starts, as high as its text.
    const int indent = m_indent.is_predefined() ? 0 : m_indent.calc_percent(m_pos.width);
    DrawMarker(*this, hdc, x + m_pos.x + indent, y + m_pos.y, line_height(), Open(), nullptr, clip);
  }

  // Whether it is the first summary of a <details>, which the triangle opens.
  bool Marked() const;
  bool Open() const;

 private:
  litehtml::css_length m_indent;  // the page's own text-indent
  int m_marker_width = 0;
};

// A <details>: what it holds beside its first summary is taken out of its
// children while it is closed, kept here in document order. Without a
// summary, it draws the one browsers make on a line of its own.
class Details : public MarkerLine<litehtml::html_tag> {
 public:
  explicit Details(const std::shared_ptr<litehtml::document>& document) : MarkerLine(document) {}

  void parse_styles(bool is_reparse) override {
    MarkerLine::parse_styles(is_reparse);
    m_marker_line = FirstSummary() ? 0 : line_height();
  }

  // Closed, what it folds away still follows its summary in browsers, as
  // an empty box no margin folds through: the summary's bottom margin (a
  // heading's it took in) stays inside the details.
  int render(int x, int y, int max_width, bool second_pass) override {
    const int width = MarkerLine::render(x, y, max_width, second_pass);
    if (m_open || !collapse_bottom_margin()) return width;
    const litehtml::element::ptr last = EdgeInFlow(*this, false);
    int set_height = 0;
    if (!last || !Is(*last, "summary") || last->margin_bottom() <= 0 || get_predefined_height(set_height)) return width;
    m_pos.height = ClampedInt(double(m_pos.height) + last->margin_bottom());
    m_margins.bottom = m_own_bottom;
    return width;
  }

  void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
    MarkerLine::draw(hdc, x, y, clip);
    if (m_marker_line > 0 && is_visible())
      DrawMarker(*this, hdc, x + m_pos.x, y + LineTop(), m_marker_line, m_open, kMadeSummary, clip);
  }

  // The first <summary> among the children; null for none.
  const litehtml::element* FirstSummary() const {
    for (const litehtml::element::ptr& child : m_folded && !m_open ? m_all : m_children)
      if (child && Is(*child, "summary")) return child.get();
    return nullptr;
  }
  bool Open() const { return m_open; }
  int Index() const { return m_index; }

  // Whether the line of the summary it makes holds the page point (x, y),
  // the block placed from (origin_x, origin_y); false when it has a summary.
  bool LineHolds(double origin_x, double origin_y, int x, int y) const {
    if (m_marker_line <= 0) return false;
    const double left = origin_x + m_pos.x, top = origin_y + m_pos.y - double(m_marker_line);
    return x >= left && x < left + m_pos.width && y >= top && y < top + m_marker_line;
  }

  void Fold(int index) {
    if (m_folded) return;
    m_index = index;
    m_all = m_children;
    m_folded = true;
    m_open = get_attr("open") != nullptr;
    if (!m_open) Show();
  }
  void SetOpen(bool open) {
    if (!m_folded || open == m_open) return;
    m_open = open;
    Show();
  }

 protected:
  void TakeInMargins(int parent_width) override {
    m_own_bottom = m_margins.bottom;
    MarkerLine::TakeInMargins(parent_width);
  }

 private:
  void Show() {
    if (m_open) {
      m_children = m_all;
      return;
    }
    m_children.clear();
    const litehtml::element* summary = FirstSummary();
    for (const litehtml::element::ptr& child : m_all)
      if (child.get() == summary) m_children.push_back(child);
  }

  bool m_folded = false;  // its children were looked at
  bool m_open = true;
  int m_index = -1;      // among the page's details, in document order
  int m_own_bottom = 0;  // its own bottom margin, before it takes in its last child's
  litehtml::elements_vector m_all;
};

Details* DetailsOf(const litehtml::element& summary) {
  const litehtml::element::ptr parent = summary.parent();
  auto* details = dynamic_cast<Details*>(parent.get());
  return details && details->FirstSummary() == &summary ? details : nullptr;
}

bool Summary::Marked() const { return DetailsOf(*this) != nullptr; }
bool Summary::Open() const {
  const Details* details = DetailsOf(*this);
  return details && details->Open();
}

// The <details> a tap on `el` opens or closes: that whose summary it is or
// lies in; null for none.
Details* Toggled(const litehtml::element::ptr& el) {
  for (litehtml::element::ptr at = el; at; at = at->parent())
    if (const auto* summary = dynamic_cast<Summary*>(at.get()); summary && summary->Marked()) return DetailsOf(*at);
  return nullptr;
}

// Walks the page in its order for the last <details> whose summary holds
// a point, among `hit` (the element litehtml's search found there) and
// the elements under it: that search stops at some boxes (an inline
// table) instead of going down to the summary drawn there, and finds the
// line of the summary a details makes as the details itself (which may
// lie in a summary of another details, which the tap is not for).
class Search {
 public:
  Search(const litehtml::element* hit, int x, int y) : m_hit(hit), m_x(x), m_y(y) {}

  // `origin_x`, `origin_y`: where the content box `el` is placed in starts.
  // Summed as doubles: a hostile page's boxes may lie past int's range.
  void Walk(const litehtml::element::ptr& el, double origin_x, double origin_y, bool under) {
    if (el->get_display() == litehtml::display_none) return;
    under = under || el.get() == m_hit;
    const litehtml::position& pos = el->get_position();
    if (under && el->is_visible()) {
      if (auto* details = dynamic_cast<Details*>(el.get()); details && details->LineHolds(origin_x, origin_y, m_x, m_y))
        m_found = details;
      if (auto* summary = dynamic_cast<Summary*>(el.get()); summary && summary->Marked()) {
        const double left = origin_x + pos.x - el->padding_left() - el->border_left();
        const double top = origin_y + pos.y - el->padding_top() - el->border_top();
        const double right = origin_x + pos.x + pos.width + el->padding_right() + el->border_right();
        const double bottom = origin_y + pos.y + pos.height + el->padding_bottom() + el->border_bottom();
        if (m_x >= left && m_x < right && m_y >= top && m_y < bottom) m_found = DetailsOf(*el);
      }
    }
    // An inline element's content is placed in the block around it.
    const bool inline_element = el->get_display() == litehtml::display_inline;
    const double inner_x = inline_element ? origin_x : origin_x + pos.x;
    const double inner_y = inline_element ? origin_y : origin_y + pos.y;
    for (size_t i = 0, n = el->get_children_count(); i < n; ++i)
      if (const litehtml::element::ptr child = el->get_child(int(i))) Walk(child, inner_x, inner_y, under);
  }

  Details* Found() const { return m_found; }

 private:
  const litehtml::element* m_hit;
  int m_x, m_y;
  Details* m_found = nullptr;
};

}  // namespace

litehtml::element::ptr DetailsElement(const char* tag, const std::shared_ptr<litehtml::document>& document) {
  if (!tag) return nullptr;
  if (strcasecmp(tag, "details") == 0) return MakePageElement<Details>(document);
  if (strcasecmp(tag, "summary") == 0) return MakePageElement<Summary>(document);
  return nullptr;
}

void FoldDetails(const litehtml::element::ptr& root, const std::vector<DetailsState>& states) {
  std::vector<Details*> found;
  // In document order: children pushed last first.
  std::vector<litehtml::element*> stack{root.get()};
  while (!stack.empty()) {
    litehtml::element* el = stack.back();
    stack.pop_back();
    if (!el) continue;
    // Its children, the folded ones too, before it folds them away.
    for (size_t i = el->get_children_count(); i-- > 0;) stack.push_back(el->get_child(int(i)).get());
    if (auto* details = dynamic_cast<Details*>(el)) {
      details->Fold(int(found.size()));
      found.push_back(details);
    }
  }
  for (const DetailsState& state : states)
    if (state.index >= 0 && size_t(state.index) < found.size()) found[size_t(state.index)]->SetOpen(state.open);
}

bool ToggleDetailsAt(const litehtml::element::ptr& root, int x, int y, DetailsState* toggled) {
  if (!root) return false;
  const litehtml::element::ptr hit = root->get_element_by_point(x, y, x, y);
  if (!hit) return false;
  Search search(hit.get(), x, y);
  search.Walk(root, 0, 0, false);
  Details* details = search.Found();
  if (!details) details = Toggled(hit);
  if (!details) return false;
  details->SetOpen(!details->Open());
  *toggled = DetailsState{details->Index(), details->Open()};
  return true;
}

bool DetailsOpen(const litehtml::element::ptr& el) {
  const Details* details = Toggled(el);
  return details && details->Open();
}

}  // namespace page
