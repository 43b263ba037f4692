/*
 * Walks the parsed tree with a stack of its own and rearranges the child pointers of each table in
 * place, making and freeing no node. In a table the first footer group moves first, then the first
 * header group, and the children are renumbered last. Children are pushed after that, so nested
 * tables are reached too.
 */
#include "framework/pinwheel/platform/page/shared/layout/table/header.footer.order.h"

#include <algorithm>
#include <vector>

namespace page {

namespace {

bool IsElement(const void* child, GumboTag tag) {
  const GumboNode* node = static_cast<const GumboNode*>(child);
  // The type is tested first because v is a union.
  return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}

// The parser wraps bare rows in a body group, but a <tr> is counted too.
bool IsRowGroup(const void* child) {
  return IsElement(child, GUMBO_TAG_THEAD) || IsElement(child, GUMBO_TAG_TBODY) || IsElement(child, GUMBO_TAG_TFOOT) ||
         IsElement(child, GUMBO_TAG_TR);
}

void OrderRowGroups(GumboNode* table) {
  GumboVector& children = table->v.element.children;
  void** const begin = children.data;
  void** const end = begin + children.length;
  const auto is_head = [](const void* c) { return IsElement(c, GUMBO_TAG_THEAD); };
  const auto is_foot = [](const void* c) { return IsElement(c, GUMBO_TAG_TFOOT); };
  void** const foot = std::find_if(begin, end, is_foot);
  if (foot != end) {
    // After the last row group, whatever lies between keeping its order.
    void** last = end;
    for (void** c = end; c != begin;)
      if (--c != foot && IsRowGroup(*c)) {
        last = c;
        break;
      }
    // Children tfoot, text, tbody, text give last at 2 and become text, tbody, tfoot, text; a
    // footer already behind the other groups stays.
    if (last != end && last > foot) std::rotate(foot, foot + 1, last + 1);
  }
  void** const head = std::find_if(begin, end, is_head);
  if (head != end) {
    void** const first = std::find_if(begin, head, IsRowGroup);
    // With no row group ahead of the header the search ends at head, and nothing moves.
    if (first != head) std::rotate(first, head, head + 1);
  }
  // The rotations move only pointers, leaving the nodes' own indexes stale.
  for (unsigned i = 0; i < children.length; ++i) static_cast<GumboNode*>(children.data[i])->index_within_parent = i;
}

}  // namespace

void OrderTableRowGroups(GumboNode* root) {
  std::vector<GumboNode*> stack{root};
  while (!stack.empty()) {
    GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    if (node->v.element.tag == GUMBO_TAG_TABLE) OrderRowGroups(node);
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) stack.push_back(static_cast<GumboNode*>(children.data[i]));
  }
}

}  // namespace page
