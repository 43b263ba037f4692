#include "framework/pinwheel/platform/page/shared/layout/words.broken.within.h"

#include <litehtml/el_text.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/pinwheel/platform/page/shared/layout/litehtml.members.h"

namespace page {

namespace {

using litehtml::element;

enum class WordBreak { kNone, kOverflow, kAll };

bool StyleIs(const element& el, const char* property, const char* value) {
  const char* set = el.get_style_property(property, true, nullptr);
  return set && strcasecmp(set, value) == 0;
}

// How the text of `parent` may break within a word.
WordBreak BreakOf(const element& parent) {
  const litehtml::white_space ws = parent.get_white_space();
  if (ws == litehtml::white_space_nowrap || ws == litehtml::white_space_pre) return WordBreak::kNone;
  if (StyleIs(parent, "word-break", "break-all")) return WordBreak::kAll;
  if (StyleIs(parent, "overflow-wrap", "break-word") || StyleIs(parent, "overflow-wrap", "anywhere") ||
      StyleIs(parent, "word-wrap", "break-word"))
    return WordBreak::kOverflow;
  return WordBreak::kNone;
}

// The block whose lines the inline content under `el` is set in.
element::ptr BlockOf(element::ptr el) {
  while (el && el->get_display() == litehtml::display_inline) el = el->parent();
  return el;
}

// The length of the UTF-8 character that starts at `at` (1 for a stray
// byte, so a broken text is still walked to its end).
size_t CharLength(const std::string& text, size_t at) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
  if (at + n > text.size()) n = 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[at + k]) & 0xc0) != 0x80) return 1;
  return n;
}

// `text` cut into pieces, the first at most `first` pixels wide and each
// after it at most `width`; each piece holds a character at least. The
// characters' widths are added up, and a piece measured whole is given
// back a character while it is too wide (a face may set two characters
// closer than apart).
std::vector<std::string> Cut(const std::string& text, int first, int width, litehtml::document_container& container,
                             litehtml::uint_ptr font) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    const int room = pieces.empty() ? first : width;
    size_t end = start + CharLength(text, start);
    int sum = container.text_width(text.substr(start, end - start).c_str(), font);
    while (end < text.size()) {
      const size_t n = CharLength(text, end);
      const int w = container.text_width(text.substr(end, n).c_str(), font);
      if (sum + w > room) break;
      sum += w;
      end += n;
    }
    while (end - start > CharLength(text, start) &&
           container.text_width(text.substr(start, end - start).c_str(), font) > room) {
      size_t back = end - 1;
      while (back > start && (static_cast<unsigned char>(text[back]) & 0xc0) == 0x80) --back;
      end = back;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end;
  }
  return pieces;
}

struct Found {
  element::ptr word, block;
  WordBreak how;
  int first;  // the room left on the line before it, for break-all
};

}  // namespace

bool MayBreakWords(const std::string& page) {
  for (const char* value : {"break-word", "anywhere", "break-all"}) {
    const std::string wanted = value;
    auto same = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
    if (std::search(page.begin(), page.end(), wanted.begin(), wanted.end(), same) != page.end()) return true;
  }
  return false;
}

bool CutOverlongWords(const litehtml::element::ptr& root) {
  if (!root) return false;
  const std::shared_ptr<litehtml::document> document = root->get_document();
  litehtml::document_container* container = document ? document->container() : nullptr;
  if (!container) return false;
  // In document order, keeping the last word or space set in a line.
  std::vector<Found> found;
  element::ptr last;
  std::vector<element::ptr> stack{root};
  while (!stack.empty()) {
    const element::ptr el = stack.back();
    stack.pop_back();
    if (el->get_display() == litehtml::display_none) continue;
    if (el->get_display() != litehtml::display_inline_text) {
      const litehtml::elements_vector& children = (*el).*LitehtmlMembers::kChildren;
      for (auto child = children.rbegin(); child != children.rend(); ++child)
        if (*child) stack.push_back(*child);
      continue;
    }
    const element::ptr before = std::exchange(last, el);
    const element::ptr parent = el->parent();
    if (el->is_white_space() || !parent) continue;
    // Most words fit: their style is not asked.
    const element::ptr block = BlockOf(parent);
    if (!block) continue;
    const int width = block->get_position().width;
    if (width <= 0 || el->get_position().width <= width) continue;
    const WordBreak how = BreakOf(*parent);
    if (how == WordBreak::kNone) continue;
    // What a line the word did not fit on left of its block's width.
    int first = width;
    if (how == WordBreak::kAll && before && BlockOf(before->parent()) == block) {
      const litehtml::position at = el->get_placement(), prior = before->get_placement(),
                               content = block->get_placement();
      if (prior.y < at.y) {
        const int right = prior.x + (before->is_white_space() ? container->text_width(" ", before->get_font()) : 0) +
                          (before->is_white_space() ? 0 : prior.width);
        if (content.x + width - right > 0) first = content.x + width - right;
      }
    }
    found.push_back(Found{el, block, how, first});
  }
  bool cut = false;
  for (const Found& f : found) {
    const element::ptr parent = f.word->parent();
    std::string text;
    f.word->get_text(text);
    const int width = f.block->get_position().width;
    const std::vector<std::string> pieces = Cut(text, f.first, width, *container, f.word->get_font());
    if (pieces.size() < 2) continue;
    litehtml::elements_vector& children = (*parent).*LitehtmlMembers::kChildren;
    for (auto at = children.begin(); at != children.end(); ++at) {
      if (*at != f.word) continue;
      litehtml::elements_vector made;
      for (const std::string& piece : pieces) {
        auto word = std::make_shared<litehtml::el_text>(piece.c_str(), document);
        word->parent(parent);
        word->parse_styles(false);
        made.push_back(std::move(word));
      }
      at = children.erase(at);
      children.insert(at, made.begin(), made.end());
      cut = true;
      break;
    }
  }
  return cut;
}

}  // namespace page
