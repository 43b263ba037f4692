#include "framework/pinwheel/platform/page/shared/page.siblings.h"

#include <unordered_map>

namespace page {

namespace {

using litehtml::element;

// The children's indices of the parents asked about, kept for one document
// at a time. An index found is checked against the parent before it is
// trusted, so a tree changed since (or an element freed and its address
// reused) only costs the parent's list made again.
struct IndexCache {
  const litehtml::document* document = nullptr;
  std::unordered_map<const element*, std::unordered_map<const element*, int>> parents;
};

thread_local IndexCache child_indices;

void IndexChildren(const element& parent, std::unordered_map<const element*, int>* indices) {
  indices->clear();
  const int n = int(parent.get_children_count());
  indices->reserve(size_t(n));
  for (int i = 0; i < n; ++i) (*indices)[parent.get_child(i).get()] = i;
}

}  // namespace

int ChildIndex(const element& parent, const element& child) {
  const std::shared_ptr<litehtml::document> document = parent.get_document();
  if (document.get() != child_indices.document) {
    child_indices.parents.clear();
    child_indices.document = document.get();
  }
  auto [entry, made] = child_indices.parents.try_emplace(&parent);
  std::unordered_map<const element*, int>& indices = entry->second;
  for (int pass = made ? 1 : 0; pass < 2; ++pass) {
    if (pass == 1) IndexChildren(parent, &indices);
    const auto found = indices.find(&child);
    if (found != indices.end() && size_t(found->second) < parent.get_children_count() &&
        parent.get_child(found->second).get() == &child)
      return found->second;
  }
  return -1;
}

}  // namespace page
