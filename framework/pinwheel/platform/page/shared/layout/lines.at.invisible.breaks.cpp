#include "framework/pinwheel/platform/page/shared/layout/lines.at.invisible.breaks.h"

#include <litehtml/el_text.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/shared/layout/lines.at.br.h"
#include "framework/pinwheel/platform/page/shared/layout/litehtml.members.h"
#include "framework/pinwheel/platform/page/shared/page.siblings.h"

namespace page {

namespace {

constexpr char kZeroWidthSpace[] = "\xE2\x80\x8B";
constexpr char kSoftHyphen[] = "\xC2\xAD";

constexpr size_t kMarkBytes[] = {sizeof kZeroWidthSpace - 1, sizeof kSoftHyphen - 1};

// The length of the mark at `at`, 0 for none.
size_t MarkAt(const char* at) {
  if (*at != kZeroWidthSpace[0] && *at != kSoftHyphen[0]) return 0;
  if (std::strncmp(at, kZeroWidthSpace, kMarkBytes[0]) == 0) return kMarkBytes[0];
  if (std::strncmp(at, kSoftHyphen, kMarkBytes[1]) == 0) return kMarkBytes[1];
  return 0;
}

bool HoldsRawText(const GumboNode* node) {
  if (node->type != GUMBO_NODE_ELEMENT) return false;
  const GumboTag tag = node->v.element.tag;
  return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TITLE || tag == GUMBO_TAG_TEXTAREA;
}

// The text node cut into pieces, the first kept in `text` itself; the
// others made anew (none when memory runs out).
std::vector<GumboNode*> Pieces(GumboNode* text) {
  std::vector<GumboNode*> pieces{text};
  char* letters = const_cast<char*>(text->v.text.text);
  const size_t cut = InvisibleBreakAfter(letters, 0);
  if (cut == std::string::npos) return pieces;
  for (size_t from = cut; letters[from];) {
    const size_t next = InvisibleBreakAfter(letters, from);
    const size_t length = (next == std::string::npos ? from + std::strlen(letters + from) : next) - from;
    auto* node = static_cast<GumboNode*>(std::calloc(1, sizeof(GumboNode)));
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!node || !copy) {
      std::free(node);
      std::free(copy);
      for (size_t i = 1; i < pieces.size(); ++i) {
        std::free(const_cast<char*>(pieces[i]->v.text.text));
        std::free(pieces[i]);
      }
      return {text};
    }
    std::memcpy(copy, letters + from, length);
    copy[length] = '\0';
    *node = *text;
    node->v.text.text = copy;
    node->v.text.original_text = GumboStringPiece{nullptr, 0};
    pieces.push_back(node);
    from += length;
  }
  letters[cut] = '\0';
  return pieces;
}

// The parent's children with each text cut; false (unchanged) when memory
// runs out.
bool CutChildren(GumboNode* parent) {
  GumboVector& children = parent->v.element.children;
  std::vector<void*> cut;
  bool changed = false;
  for (unsigned i = 0; i < children.length; ++i) {
    auto* child = static_cast<GumboNode*>(children.data[i]);
    if (child->type != GUMBO_NODE_TEXT || !child->v.text.text) {
      cut.push_back(child);
      continue;
    }
    for (GumboNode* piece : Pieces(child)) {
      changed = changed || piece != child;
      cut.push_back(piece);
    }
  }
  if (!changed) return true;
  auto** data = static_cast<void**>(std::malloc(sizeof(void*) * cut.size()));
  if (!data) return false;
  std::memcpy(data, cut.data(), sizeof(void*) * cut.size());
  std::free(children.data);
  children.data = data;
  children.length = children.capacity = unsigned(cut.size());
  for (unsigned i = 0; i < children.length; ++i) {
    auto* child = static_cast<GumboNode*>(children.data[i]);
    child->parent = parent;
    child->index_within_parent = i;
  }
  return true;
}

bool EndsWithSoftHyphen(const std::string& text) {
  return text.size() >= 2 && text.compare(text.size() - 2, 2, kSoftHyphen) == 0;
}

bool Inline(const litehtml::element& el) { return el.get_display() == litehtml::display_inline; }

// The next element in the line's flow after `el` that puts anything on
// the page, or a space (entering inline elements, leaving them at their
// end); null at the end of the block.
litehtml::element::ptr NextInFlow(const litehtml::element& el) {
  const litehtml::element* at = &el;
  for (litehtml::element::ptr parent = el.parent(); parent; at = parent.get(), parent = parent->parent()) {
    const int n = int(parent->get_children_count());
    // Found through the page's indices: looking through the siblings made
    // a paragraph of soft-hyphen words cost the square of their count.
    const int index = ChildIndex(*parent, *at);
    for (int i = index < 0 ? n : index + 1; i < n; ++i) {
      litehtml::element::ptr next = parent->get_child(i);
      // Into inline elements, to their first child that shows.
      while (next && Inline(*next) && next->get_children_count() > 0 && ShowsInLine(*next)) {
        litehtml::element::ptr first;
        for (size_t k = 0; k < next->get_children_count() && !first; ++k)
          if (const litehtml::element::ptr child = next->get_child(int(k)); child && ShowsInLine(*child)) first = child;
        next = first;
      }
      if (next && (ShowsInLine(*next) || next->is_white_space())) return next;
    }
    if (!Inline(*parent)) return nullptr;
  }
  return nullptr;
}

// A word that ends in a soft hyphen: a hyphen is drawn after it when the
// line breaks there, that is when what follows it in the line's flow is a
// word or box set on a later line (a space or a break after it breaks the
// line there instead). That is settled once a layout, not at each draw, so
// drawing the word costs what drawing a space does.
class SoftHyphenWord : public litehtml::el_text {
 public:
  SoftHyphenWord(const char* text, const std::shared_ptr<litehtml::document>& document) : el_text(text, document) {}

  void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
    el_text::draw(hdc, x, y, clip);
    if (!m_breaks_after) return;
    const std::shared_ptr<litehtml::document> document = get_document();
    litehtml::document_container* container = document ? document->container() : nullptr;
    if (!container) return;
    const litehtml::uint_ptr font = get_font();
    litehtml::position hyphen = m_pos;
    hyphen.x += x + m_pos.width;
    hyphen.y += y;
    hyphen.width = container->text_width("-", font);
    if (clip && !hyphen.does_intersect(clip)) return;
    container->draw_text(hdc, "-", font, get_color("color", true, document->get_def_color()), hyphen);
  }

  // After each layout.
  void Settle() {
    const litehtml::element::ptr next = NextInFlow(*this);
    m_breaks_after = false;
    if (!next || next->is_white_space() || next->is_break()) return;
    const litehtml::position mine = get_placement(), theirs = next->get_placement();
    m_breaks_after = theirs.y >= mine.y + mine.height;
  }

 private:
  bool m_breaks_after = false;
};

}  // namespace

size_t InvisibleBreakAfter(const char* text, size_t from) {
  for (const char* at = text + from; *at; ++at) {
    const size_t mark = MarkAt(at);
    // The first mark decides: one that ends the text cuts nothing, and no
    // other follows it.
    if (mark) return at[mark] ? size_t(at - text) + mark : std::string::npos;
  }
  return std::string::npos;
}

bool CutAtInvisibleBreaksHere(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT && node->v.text.text && node->parent && !HoldsRawText(node->parent);
}

void CutAtInvisibleBreaks(GumboNode* root) {
  std::vector<GumboNode*> stack{root};
  while (!stack.empty()) {
    GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    if (HoldsRawText(node)) continue;
    CutChildren(node);
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) stack.push_back(static_cast<GumboNode*>(children.data[i]));
  }
}

void ShowSoftHyphensAtLineEnds(const litehtml::element::ptr& root) {
  if (!root) return;
  std::vector<litehtml::element::ptr> stack{root};
  while (!stack.empty()) {
    const litehtml::element::ptr el = stack.back();
    stack.pop_back();
    litehtml::elements_vector& children = (*el).*LitehtmlMembers::kChildren;
    for (litehtml::element::ptr& child : children) {
      if (!child) continue;
      if (child->get_display() == litehtml::display_inline_text && !child->is_white_space() &&
          !dynamic_cast<SoftHyphenWord*>(child.get())) {
        std::string text;
        child->get_text(text);
        if (EndsWithSoftHyphen(text)) {
          auto word = std::make_shared<SoftHyphenWord>(text.c_str(), child->get_document());
          word->parent(el);
          word->parse_styles(false);
          child = word;
        }
      }
      stack.push_back(child);
    }
  }
}

void SettleSoftHyphens(const litehtml::element::ptr& root) {
  if (!root) return;
  std::vector<litehtml::element*> stack{root.get()};
  while (!stack.empty()) {
    litehtml::element* el = stack.back();
    stack.pop_back();
    if (auto* word = dynamic_cast<SoftHyphenWord*>(el)) word->Settle();
    for (const litehtml::element::ptr& child : el->*LitehtmlMembers::kChildren)
      if (child) stack.push_back(child.get());
  }
}

}  // namespace page
