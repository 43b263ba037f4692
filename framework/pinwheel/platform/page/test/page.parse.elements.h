#pragma once
// The elements of a parse in document order, for the tests that read what
// the parse gives. Any thread; the tree is the caller's.
#include <gumbo.h>

#include <vector>

namespace pagetest {

// Calls `visit` with each element (and template) of the tree under `root`,
// in document order, without recursion.
template <class Visit>
void ForEachElement(const GumboNode* root, Visit visit) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    visit(node->v.element);
    const GumboVector& children = node->v.element.children;
    for (unsigned i = children.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(children.data[i]));
  }
}

}  // namespace pagetest
