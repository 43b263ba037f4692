#pragma once
// Where an element stands among its parent's children, found in constant
// time on average: litehtml keeps no sibling links, and an element that
// looked itself up by walking its parent's children (a line break, a rule)
// made a page of thousands of them cost the square of their count. The
// indices belong to one document: its container keeps them and forgets
// them when the page makes its next document or goes (kept beyond it, they
// grew with every page a worker showed). The page engine's thread.
#include <litehtml/litehtml.h>

#include <cstddef>
#include <unordered_map>

namespace page {

// The children's indices of the parents asked about in one document.
class ChildIndices {
 public:
  // The index of `child` among `parent`'s children, or -1 when it is not
  // one of them. An index kept is checked against the parent before it is
  // trusted, so a tree changed since (or an element freed and its address
  // reused) only costs the parent's list made again.
  int Of(const litehtml::element& parent, const litehtml::element& child);
  // Forgets every parent: the document they belong to is gone.
  void Clear() { m_parents.clear(); }
  // How many parents' lists are kept.
  size_t Parents() const { return m_parents.size(); }

 private:
  using Indices = std::unordered_map<const litehtml::element*, int>;
  std::unordered_map<const litehtml::element*, Indices> m_parents;
};

// The index of `child` among `parent`'s children, or -1: through the
// indices of the page the elements belong to, or by a walk through the
// children for a document of another container.
int ChildIndex(const litehtml::element& parent, const litehtml::element& child);

}  // namespace page
