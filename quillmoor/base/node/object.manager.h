#pragma once
// A fixed pool of objects reused least recently used first. The room for
// every entry is taken with the pool, but an object (and its GL object) is
// made only when its entry is first handed out, so a view that uses a few
// dozen tiles costs a few dozen textures; once made, an object is never
// freed while the pool lives. Holders keep accessors, which go stale when
// the pool hands their entry to someone else; a holder notices on its next
// use and asks again. Main thread, no locks.
#include <cstdint>
#include <new>

#include "framework/core/system/memory.h"

namespace base {

template <typename T>
class object_managerLM;

template <typename T>
struct managed_objectLM {
  object_managerLM<T>* owner = nullptr;
  uint64_t generation = 0;  // at the last hand-out; 0 once released
  uint64_t last_use = 0;    // use clock at the last hand-out or touch; 0 once released
  T object;
};

template <typename T>
struct managed_object_accessorLM {
  uint64_t generation = 0;
  managed_objectLM<T>* entry = nullptr;

  // Handed-out generations start at 1, so a released entry (0) never
  // matches an accessor.
  bool is_current() const { return entry && generation != 0 && entry->generation == generation; }
  T* get() const { return is_current() ? &entry->object : nullptr; }
  // Gives the entry back: it is the first to be reused.
  void release() {
    if (!is_current()) return;
    entry->generation = 0;
    entry->last_use = 0;
  }
  // Marks the entry as just used.
  void touch() {
    if (is_current()) entry->last_use = entry->owner->next_use();
  }
};

template <typename T>
class object_managerLM {
 public:
  explicit object_managerLM(unsigned capacity) : m_capacity(capacity), m_count(0), m_generation(0), m_use(0) {
    m_entries = static_cast<managed_objectLM<T>*>(mem::alloc(sizeof(managed_objectLM<T>) * (capacity ? capacity : 1)));
  }
  ~object_managerLM() {
    // Only the entries handed out were ever made.
    for (unsigned i = m_count; i-- > 0;) m_entries[i].~managed_objectLM<T>();
    mem::free(m_entries);
  }
  object_managerLM(const object_managerLM&) = delete;
  object_managerLM& operator=(const object_managerLM&) = delete;

  // The next unused entry while there is one, else the least recently used
  // (the first of equals), taken from its holder if need be. An empty pool
  // hands out nothing.
  managed_object_accessorLM<T> create() {
    managed_object_accessorLM<T> a;
    if (m_capacity == 0) return a;
    managed_objectLM<T>* e;
    if (m_count < m_capacity) {
      e = new (&m_entries[m_count++]) managed_objectLM<T>();
      e->owner = this;
    } else {
      e = &m_entries[0];
      for (unsigned i = 1; i < m_capacity; ++i)
        if (m_entries[i].last_use < e->last_use) e = &m_entries[i];
    }
    e->generation = ++m_generation;
    e->last_use = next_use();
    a.generation = e->generation;
    a.entry = e;
    return a;
  }

  uint64_t next_use() { return ++m_use; }
  unsigned capacity() const { return m_capacity; }
  // Entries handed out at least once; only these exist.
  unsigned count() const { return m_count; }
  // Entry i, for i < count().
  managed_objectLM<T>& entry(unsigned i) { return m_entries[i]; }

 private:
  unsigned m_capacity;
  unsigned m_count;
  uint64_t m_generation;
  uint64_t m_use;
  managed_objectLM<T>* m_entries;
};

}  // namespace base
