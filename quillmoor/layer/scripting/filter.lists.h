#pragma once
// The script side of a layer's filter lists: each element holds one
// reference; a set appends at the end or replaces below it, and only
// objects of the list's family are stored (anything else would be called
// through an interface it does not have). Main thread.
#include "framework/core/api/context.h"
#include "framework/generic/containers.h"

namespace filterlist {

template <typename T>
bool Set(qmAPIContext* ctx, qm::vector<T*>& list, unsigned index, qmClass* object) {
  T* filter = dynamic_cast<T*>(object);
  if (!filter) return ctx->setError("Filter is null.");
  if (index > list.size()) return ctx->setError("Index out of range.");
  filter->retain();  // first: storing the filter that is already there keeps it
  if (index == list.size()) {
    list.push_back(filter);
  } else {
    T* old = list[index];
    list[index] = filter;
    old->release();
  }
  return true;
}

// The autorelease of the result takes its own reference: the list's stays.
template <typename T>
bool Get(qmAPIContext* ctx, const qm::vector<T*>& list, unsigned index) {
  if (index >= list.size()) return ctx->setError("Index out of range.");
  return ctx->setObjectResult(list[index], true);
}

template <typename T>
void Clear(qm::vector<T*>& list) {
  qm::vector<T*> old;
  old.swap(list);
  for (T* filter : old) filter->release();
}

}  // namespace filterlist
