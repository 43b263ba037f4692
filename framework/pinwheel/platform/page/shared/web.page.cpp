#include "framework/pinwheel/platform/page/shared/web.page.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

#include "framework/pinwheel/platform/page/shared/gumbo.parse.h"
#include "framework/pinwheel/platform/page/shared/layout/details.folded.h"
#include "framework/pinwheel/platform/page/shared/layout/line.height.inherited.h"
#include "framework/pinwheel/platform/page/shared/layout/lines.at.br.h"
#include "framework/pinwheel/platform/page/shared/layout/lines.at.invisible.breaks.h"
#include "framework/pinwheel/platform/page/shared/layout/margins.quirks.and.empty.blocks.h"
#include "framework/pinwheel/platform/page/shared/layout/places.forgotten.before.layout.h"
#include "framework/pinwheel/platform/page/shared/layout/table/anonymous.parts.h"
#include "framework/pinwheel/platform/page/shared/layout/table/grid.as.html.h"
#include "framework/pinwheel/platform/page/shared/layout/words.broken.within.h"
#include "framework/pinwheel/platform/page/shared/page.blocks.h"
#include "framework/pinwheel/platform/page/shared/page.viewport.h"

static_assert(page::kMaxPageNodes <= page::kMaxDetailsIndex, "every <details> of a page has an index to be named by");

namespace page {

namespace {

// The nodes a text node of the parse makes: litehtml makes a box of each
// word, and the node itself counts one. Text the parse cuts at invisible
// breaks (layout/lines.at.invisible.breaks.h) counts as its pieces do, each a
// node of its own, in the same one reading of the text.
int CountTextNodes(const GumboNode* node) {
  const char* text = node->v.text.text;
  const bool cut = CutAtInvisibleBreaksHere(node);
  int nodes = 1;
  bool in_word = false;
  size_t piece_end = cut ? InvisibleBreakAfter(text, 0) : std::string::npos;
  for (size_t i = 0; text[i]; ++i) {
    if (i == piece_end) {
      ++nodes;
      in_word = false;
      piece_end = InvisibleBreakAfter(text, i);
    }
    const bool space = std::isspace(static_cast<unsigned char>(text[i])) != 0;
    if (!space && !in_word) ++nodes;
    in_word = !space;
  }
  return nodes;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

const GumboNode* ChildElement(const GumboNode* node, GumboTag tag) {
  if (node->type != GUMBO_NODE_ELEMENT) return nullptr;
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag) return child;
  }
  return nullptr;
}

// The content of the first <meta name="viewport"> in the head, in document
// order; "" for none. The walk covers a parse already held within the
// bounds.
std::string HeadViewport(const GumboNode* root) {
  const GumboNode* head = ChildElement(root, GUMBO_TAG_HEAD);
  if (!head) return "";
  std::vector<const GumboNode*> stack{head};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& e = node->v.element;
    if (e.tag == GUMBO_TAG_META) {
      const GumboAttribute* name = gumbo_get_attribute(&e.attributes, "name");
      const GumboAttribute* content = gumbo_get_attribute(&e.attributes, "content");
      if (name && content && Lower(Trim(name->value)) == "viewport") return content->value;
    }
    // Children pushed last first, so the walk goes in document order.
    for (unsigned i = e.children.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(e.children.data[i]));
  }
  return "";
}

}  // namespace

bool PageWithinBounds(const std::string& html, std::string* reason, std::string* viewport, DocumentMode* mode) {
  // Every tag starts with '<' and a letter, '/' or '!': an upper bound.
  int tags = 0;
  for (size_t i = html.find('<'); i != std::string::npos && i + 1 < html.size(); i = html.find('<', i + 1)) {
    const unsigned char next = static_cast<unsigned char>(html[i + 1]);
    if (std::isalpha(next) || next == '/' || next == '!') ++tags;
  }
  if (tags > kMaxPageTags) {
    *reason = "the page holds more than " + std::to_string(kMaxPageTags) + " tags";
    return false;
  }
  // Errors go unrecorded (see gumbo.parse.cpp) and the text is counted
  // uncut, so a page past the bounds is refused before any cut; the walk
  // below is iterative, so it never recurses however deep the page goes.
  GumboOutput* output = ParseUncut(html.c_str());
  if (!output) {
    *reason = "the page could not be parsed";
    return false;
  }
  int nodes = 0, deepest = 0;
  std::vector<std::pair<const GumboNode*, int>> stack{{output->root, 1}};
  bool within = true;
  while (!stack.empty() && within) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth > deepest) deepest = depth;
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      nodes += CountTextNodes(node);
    } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      ++nodes;
      const GumboVector& children = node->v.element.children;
      for (unsigned i = 0; i < children.length; ++i)
        stack.emplace_back(static_cast<const GumboNode*>(children.data[i]), depth + 1);
    }
    if (nodes > kMaxPageNodes) {
      *reason = "the page holds more than " + std::to_string(kMaxPageNodes) + " elements and words";
      within = false;
    } else if (deepest > kMaxPageDepth) {
      *reason = "the page nests elements more than " + std::to_string(kMaxPageDepth) + " deep";
      within = false;
    }
  }
  if (within && viewport) *viewport = HeadViewport(output->root);
  if (within && mode) {
    const GumboDocument& d = output->document->v.document;
    *mode = ModeOfDoctype(d.has_doctype, d.name ? d.name : "", d.public_identifier ? d.public_identifier : "",
                          d.system_identifier ? d.system_identifier : "");
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return within;
}

int ViewportWidth(const std::string& html, int device_width) {
  std::string reason, viewport;
  PageWithinBounds(html, &reason, &viewport);
  return LayoutWidth(viewport, device_width);
}

WebPage::WebPage(const Stylesheet& stylesheet, PageFonts* fonts, int width, int view_height)
    : WebPage(stylesheet, std::make_unique<PageContainer>(fonts, width, view_height), width, view_height) {}

WebPage::WebPage(const Stylesheet& stylesheet, std::unique_ptr<PageContainer> container, int width, int view_height)
    : m_container(std::move(container)), m_width(width), m_view_height(view_height) {
  m_context.load_master_stylesheet(stylesheet.text.c_str());
}

WebPage::~WebPage() { m_document.reset(); }

void WebPage::DropDocument() {
  m_document.reset();
  m_container->Siblings().Clear();
}

bool WebPage::Load(const std::string& html, const std::string& address, std::string* reason) {
  DropDocument();
  DocumentMode mode = DocumentMode::kNoQuirks;
  if (!PageWithinBounds(html, reason, nullptr, &mode)) return false;
  m_container->SetMode(mode == DocumentMode::kQuirks, mode != DocumentMode::kNoQuirks);
  return Parse(html, address, reason);
}

bool WebPage::LoadInView(const std::string& html, const std::string& address, int view_width, int view_height,
                         std::string* reason, const std::vector<DetailsState>& details) {
  DropDocument();
  std::string viewport;
  DocumentMode mode = DocumentMode::kNoQuirks;
  if (!PageWithinBounds(html, reason, &viewport, &mode)) return false;
  m_container->SetMode(mode == DocumentMode::kQuirks, mode != DocumentMode::kNoQuirks);
  m_width = LayoutWidth(viewport, view_width);
  const double height = std::round(double(view_height) * m_width / std::max(view_width, 1));
  m_view_height = int(std::clamp(height, 1.0, double(1 << 30)));
  m_container->SetSize(m_width, m_view_height);
  return Parse(html, address, reason, details);
}

bool WebPage::Parse(const std::string& html, const std::string& address, std::string* reason,
                    const std::vector<DetailsState>& details) {
  // The view reads no style sheet but the page's own: one that never names
  // a value letting words break within is laid out with no look for them.
  m_words_may_break = MayBreakWords(html);
  m_container->SetBaseUrl(address);
  TableCellBudget tables;  // the page's tables share their bound
  m_document = litehtml::document::createFromUTF8(html.c_str(), m_container.get(), &m_context);
  if (!m_document) {
    *reason = "the page could not be laid out";
    return false;
  }
  // A table given no grid for its size (layout/table/grid.as.html.h).
  if (tables.Refused()) {
    DropDocument();
    *reason = "the page's tables would hold more than " + std::to_string(kMaxTableCells) + " cells";
    return false;
  }
  InheritComputedLineHeights(m_document->root());
  SettleLineBreaks(m_document->root());
  ShowSoftHyphensAtLineEnds(m_document->root());
  // Last: what a closed <details> folds away has been through the rest.
  FoldDetails(m_document->root(), details);
  LayOut();
  return true;
}

void WebPage::LayOut() {
  ForgetPlaces(m_document->root());
  m_document->render(m_width);
  // The pieces of a word cut fit the lines the first layout set.
  if (m_words_may_break && CutOverlongWords(m_document->root())) m_document->render(m_width);
  SettleSoftHyphens(m_document->root());
}

void WebPage::Relayout() {
  if (m_document) LayOut();
}

int WebPage::RelayoutKeeping(const PageBox& seen) {
  if (!m_document) return 0;
  const PlaceMark mark = MarkPlace(m_document->root(), seen);
  LayOut();
  return MarkMoved(m_document->root(), mark);
}

bool WebPage::ToggleDetailsAt(int x, int y, DetailsState* toggled) {
  DetailsState state;
  if (!m_document || !page::ToggleDetailsAt(m_document->root(), x, y, &state)) return false;
  if (toggled) *toggled = state;
  LayOut();
  return true;
}

bool WebPage::BlockAt(int x, int y, PageBox* box) const {
  return m_document && page::BlockAt(m_document->root(), x, y, box);
}

int WebPage::DocumentWidth() const {
  const int w = m_document ? m_document->width() : 0;
  return w > m_width ? w : m_width;
}

int WebPage::Height() const {
  const int h = m_document ? m_document->height() : 0;
  return h > m_view_height ? h : m_view_height;
}

Color WebPage::CanvasColor() const {
  // The root's background, or its body's when it has none (litehtml hands
  // the body's to the root then); one seen through is laid over white.
  const litehtml::background* bg = m_document ? m_document->root()->get_background() : nullptr;
  if (!bg || bg->m_color.alpha == 0) return kCanvasWhite;
  const int a = bg->m_color.alpha;
  const auto over_white = [a](int c) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); };
  return Color{over_white(bg->m_color.red), over_white(bg->m_color.green), over_white(bg->m_color.blue), 255};
}

void WebPage::Draw(Canvas* canvas, const ZoomPlace& place) {
  // The whole canvas takes the page's background, beyond the root's box
  // too (below a short page, right of its layout width).
  const Color color = CanvasColor();
  canvas->Clear(color);
  if (!m_document) return;
  m_container->SetCanvas(canvas);
  m_container->SetView(place.scale, place.x, place.y);
  // Elements are culled by the page rectangle the canvas shows.
  const double scale = place.scale > 0 ? place.scale : 1;
  const int x = int(std::floor(place.x)), y = int(std::floor(place.y));
  const litehtml::position clip(x, y, int(std::ceil(canvas->width() / scale)) + 2,
                                int(std::ceil(canvas->height() / scale)) + 2);
  m_document->draw(reinterpret_cast<litehtml::uint_ptr>(canvas), 0, 0, &clip);
  m_container->SetView(1, 0, 0);
  m_container->SetCanvas(nullptr);
}

std::string WebPage::LinkAt(int x, int y) {
  if (!m_document) return "";
  litehtml::position::vector redraw;
  m_container->TakeClickedLink();
  m_document->on_lbutton_down(x, y, x, y, redraw);
  m_document->on_lbutton_up(x, y, x, y, redraw);
  m_document->on_mouse_leave(redraw);
  return m_container->TakeClickedLink();
}

}  // namespace page
