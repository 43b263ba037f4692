/*
 * Finds a child's index through a map made for its parent at the first question, checking the
 * index against the tree before returning it. ChildIndex goes through the page container's maps,
 * or walks the children where there is no such container.
 */
#include "framework/pinwheel/platform/page/shared/page.siblings.h"

#include "framework/pinwheel/platform/page/shared/page.container.h"

namespace page {

namespace {

using litehtml::element;

void IndexChildren(const element& parent, std::unordered_map<const element*, int>* indices) {
  indices->clear();
  const int n = int(parent.get_children_count());
  indices->reserve(size_t(n));
  for (int i = 0; i < n; ++i) (*indices)[parent.get_child(i).get()] = i;
}

}  // namespace

int ChildIndices::Of(const element& parent, const element& child) {
  auto [entry, made] = m_parents.try_emplace(&parent);
  Indices& indices = entry->second;
  // A new list is filled at once; a kept one is tried first and remade once if it fails, so asking
  // about a stranger remakes it.
  for (int pass = made ? 1 : 0; pass < 2; ++pass) {
    if (pass == 1) IndexChildren(parent, &indices);
    const auto found = indices.find(&child);
    // The bound comes before get_child, since the parent may have lost children.
    if (found != indices.end() && size_t(found->second) < parent.get_children_count() &&
        parent.get_child(found->second).get() == &child)
      return found->second;
  }
  return -1;
}

int ChildIndex(const element& parent, const element& child) {
  const std::shared_ptr<litehtml::document> document = parent.get_document();
  if (auto* page = document ? dynamic_cast<PageContainer*>(document->container()) : nullptr)
    return page->Siblings().Of(parent, child);
  for (int i = 0, n = int(parent.get_children_count()); i < n; ++i)
    if (parent.get_child(i).get() == &child) return i;
  return -1;
}

}  // namespace page
