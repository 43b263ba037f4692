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


// A <summary>: the first of its <details> opens with the triangle.
class Summary : public Collapsing<litehtml::html_tag> {
 public:
  explicit Summary(const std::shared_ptr<litehtml::document>& document) : Collapsing(document) {}

  void parse_styles(bool is_reparse) override {
    Collapsing::parse_styles(is_reparse);
    m_indent = m_css_text_indent;
    m_marker_width = 0;
    if (!Marked()) return;
    // The marker stands where the first line starts, which moves past it;
    // an indent in other units than pixels is kept as it is.
    m_marker_width = int(std::lround(get_font_size() * kMarkerEms));
    if (m_css_text_indent.is_predefined() || m_css_text_indent.units() == litehtml::css_units_px)
      m_css_text_indent.set_value(m_indent.is_predefined() ? float(m_marker_width) : m_indent.val() + m_marker_width,
                                  litehtml::css_units_px);
  }

  void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
    Collapsing::draw(hdc, x, y, clip);
    if (!Marked() || m_marker_width <= 0 || !is_visible()) return;
    litehtml::font_metrics metrics;
    const litehtml::uint_ptr font = get_font(&metrics);
    // On the first line, where its text starts, as high as its text.
    const int indent = m_indent.is_predefined() ? 0 : m_indent.calc_percent(m_pos.width);
    const int top = y + m_pos.y + (line_height() - metrics.height) / 2;
    const litehtml::position at(x + m_pos.x + indent, top, m_marker_width, metrics.height);
    if (clip && !clip->does_intersect(&at)) return;
    get_document()->container()->draw_text(hdc, Open() ? kOpenMarker : kClosedMarker, font,
                                           get_color("color", true, litehtml::web_color(0, 0, 0)), at);
  }

 private:
  // Whether it is the first summary of a <details>, which the triangle opens.
  bool Marked() const;
  bool Open() const;

  litehtml::css_length m_indent;  // the page's own text-indent
  int m_marker_width = 0;
};

// A <details>: what it holds beside its first summary is taken out of its
// children while it is closed, kept here in document order.
class Details : public Collapsing<litehtml::html_tag> {
 public:
  explicit Details(const std::shared_ptr<litehtml::document>& document) : Collapsing(document) {}

  // The first <summary> among the children; null for none.
  const litehtml::element* FirstSummary() const {
    for (const litehtml::element::ptr& child : m_open ? m_children : m_all)
      if (child && Is(*child, "summary")) return child.get();
    return nullptr;
  }
  bool Open() const { return m_open; }

  void Fold() {
    if (m_folded) return;
    m_folded = true;
    m_open = get_attr("open") != nullptr;
    m_all = m_children;
    if (!m_open) Show();
  }
  void Toggle() {
    Fold();
    m_open = !m_open;
    Show();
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
  litehtml::elements_vector m_all;
};

const Details* DetailsOf(const litehtml::element& summary) {
  const litehtml::element::ptr parent = summary.parent();
  const auto* details = dynamic_cast<const Details*>(parent.get());
  return details && details->FirstSummary() == &summary ? details : nullptr;
}

bool Summary::Marked() const { return DetailsOf(*this) != nullptr; }
bool Summary::Open() const {
  const Details* details = DetailsOf(*this);
  return details && details->Open();
}

// The <details> whose first summary `el` is or lies in, or null.
Details* DetailsAround(const litehtml::element::ptr& el) {
  for (litehtml::element::ptr at = el; at; at = at->parent())
    if (dynamic_cast<Summary*>(at.get())) return const_cast<Details*>(DetailsOf(*at));
  return nullptr;
}

}  // namespace

litehtml::element::ptr DetailsElement(const char* tag, const std::shared_ptr<litehtml::document>& document) {
  if (!tag) return nullptr;
  if (strcasecmp(tag, "details") == 0) return MakePageElement<Details>(document);
  if (strcasecmp(tag, "summary") == 0) return MakePageElement<Summary>(document);
  return nullptr;
}

void FoldDetails(const litehtml::element::ptr& root) {
  std::vector<litehtml::element*> stack{root.get()};
  while (!stack.empty()) {
    litehtml::element* el = stack.back();
    stack.pop_back();
    if (!el) continue;
    // Its children, the folded ones too, before it folds them away.
    for (size_t i = 0, n = el->get_children_count(); i < n; ++i) stack.push_back(el->get_child(int(i)).get());
    if (auto* details = dynamic_cast<Details*>(el)) details->Fold();
  }
}

bool ToggleDetails(const litehtml::element::ptr& el) {
  Details* details = DetailsAround(el);
  if (!details) return false;
  details->Toggle();
  return true;
}

bool DetailsOpen(const litehtml::element::ptr& el) {
  const Details* details = DetailsAround(el);
  return details && details->Open();
}

}  // namespace page
