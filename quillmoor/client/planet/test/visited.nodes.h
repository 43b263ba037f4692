#pragma once
// Every node the planet's last refinement visited: the root and each child
// it went down into. Shared by the refinement tests and benchmark.
#include <vector>

#include "quillmoor/base/node/enode.h"

namespace clienttest {

inline std::vector<base::ENode*> VisitedNodes(base::ENode* root) {
  std::vector<base::ENode*> out, work{root};
  while (!work.empty()) {
    base::ENode* n = work.back();
    work.pop_back();
    out.push_back(n);
    for (unsigned c = 0; c < 4; ++c)
      if (n->is_child_traversed(c)) work.push_back(static_cast<base::ENode*>(n->m_children[c]));
  }
  return out;
}

}  // namespace clienttest
