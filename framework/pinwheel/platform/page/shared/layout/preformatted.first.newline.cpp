/*
 * Walks the parsed tree with an explicit stack, and for each preformatted element looks up its
 * first text. Where that text opens with a newline, a new element is spliced into the text's own
 * parent, which may be an inline element deep inside the block. The splice swaps the parent's
 * child array for a longer one and renumbers the children, so later lookups by index stay right.
 */
#include "framework/pinwheel/platform/page/shared/layout/preformatted.first.newline.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace page {

namespace {

bool Preformatted(const GumboNode* node) {
  if (node->type != GUMBO_NODE_ELEMENT) return false;
  const GumboTag tag = node->v.element.tag;
  return tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_LISTING || tag == GUMBO_TAG_XMP;
}

// The first text inside the block, in document order (through the inline
// elements it holds), or null.
GumboNode* FirstText(GumboNode* block) {
  // Children go on the stack last to first, so the first child is popped next and the search runs
  // in document order.
  std::vector<GumboNode*> stack{block};
  while (!stack.empty()) {
    GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) return node;
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = children.length; i-- > 0;) stack.push_back(static_cast<GumboNode*>(children.data[i]));
  }
  return nullptr;
}

// A <br> put before `text` in its parent, the text's opening newline
// dropped; false (nothing changed) when memory runs out.
bool BreakBefore(GumboNode* text) {
  GumboNode* parent = text->parent;
  GumboVector& children = parent->v.element.children;
  auto* br = static_cast<GumboNode*>(std::calloc(1, sizeof(GumboNode)));
  // Both allocations come before any change to the tree, so a failure of either leaves it as it
  // was.
  auto** data = static_cast<void**>(std::malloc(sizeof(void*) * (children.length + 1)));
  if (!br || !data) {
    std::free(br);
    std::free(data);
    return false;
  }
  br->type = GUMBO_NODE_ELEMENT;
  br->parent = parent;
  br->parse_flags = GUMBO_INSERTION_BY_PARSER;
  br->v.element.tag = GUMBO_TAG_BR;
  br->v.element.tag_namespace = GUMBO_NAMESPACE_HTML;
  const unsigned at = text->index_within_parent;
  // j moves on only when a child is copied: with three children and at = 1, the new array holds
  // child 0, the break, child 1, child 2.
  for (unsigned i = 0, j = 0; i <= children.length; ++i) data[i] = i == at ? br : children.data[j++];
  std::free(children.data);
  children.data = data;
  children.length += 1;
  children.capacity = children.length;
  for (unsigned i = 0; i < children.length; ++i) static_cast<GumboNode*>(children.data[i])->index_within_parent = i;
  char* letters = const_cast<char*>(text->v.text.text);
  // The length counts the dropped newline, so the move carries the terminator too: for "\nab" it
  // moves three bytes, 'a', 'b' and the zero.
  std::memmove(letters, letters + 1, std::strlen(letters));
  return true;
}

}  // namespace

void KeepPreformattedLines(GumboNode* root) {
  std::vector<GumboNode*> stack{root};
  while (!stack.empty()) {
    GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    if (Preformatted(node)) {
      GumboNode* text = FirstText(node);
      if (text && text->v.text.text && text->v.text.text[0] == '\n' && text->parent &&
          text->parent->type == GUMBO_NODE_ELEMENT)
        BreakBefore(text);
    }
    // Read after the splice, which may have replaced this node's own child array.
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) stack.push_back(static_cast<GumboNode*>(children.data[i]));
  }
}

}  // namespace page
