#pragma once
// A fixed pool of objects reused least recently used first. The room for
// every entry is taken with the pool, but an object (and its GL object) is
// made only when an entry is needed and no released entry is free, so a
// view that uses a few dozen tiles costs a few dozen textures; once made,
// an object is never freed while the pool lives. Holders keep accessors, which go stale when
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
  uint64_t last_use = 0;    // use clock at the last hand-out or touch; 0 once released (set_unused)
  // The pool's use order, least recent first: an entry moves to the end
  // whenever its last_use is set from the use clock.
  managed_objectLM* older = nullptr;
  managed_objectLM* newer = nullptr;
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
    entry->owner->set_unused(entry);
  }
  // Marks the entry as just used.
  void touch() {
    if (is_current()) entry->owner->use(entry);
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

  // A released entry first (the first by position), else a new entry while
  // there is room, else the least recently used, taken from its holder. A
  // released entry goes before a new one so that the pool holds what the
  // view uses: otherwise every tile that leaves and another that comes would
  // make a new object until the pool is full. An empty pool hands out
  // nothing.
  managed_object_accessorLM<T> create() {
    managed_object_accessorLM<T> a;
    if (m_capacity == 0) return a;
    managed_objectLM<T>* e;
    if (m_unused > 0) {
      // Released entries share last_use 0, below every use of the clock.
      e = &m_entries[0];
      for (unsigned i = 1; i < m_count && e->last_use != 0; ++i) e = &m_entries[i];
    } else if (m_count < m_capacity) {
      e = new (&m_entries[m_count++]) managed_objectLM<T>();
      e->owner = this;
      ++m_unused;  // made unused; the hand-out below uses it
      Append(e);
    } else {
      // Every entry holds a use of the clock, each a different one: the
      // least recent is the first in use order. A pool cycled through by
      // more holders than it has entries hands out on every use, so this
      // must not scan.
      e = m_oldest;
    }
    e->generation = ++m_generation;
    use(e);
    a.generation = e->generation;
    a.entry = e;
    return a;
  }

  // Sets the entry's last use from the clock: it becomes the most recent.
  void use(managed_objectLM<T>* e) {
    if (e->last_use == 0) --m_unused;
    e->last_use = next_use();
    if (e == m_newest) return;
    Unlink(e);
    Append(e);
  }
  // Gives the entry's use back (last_use 0): it is among the first reused.
  void set_unused(managed_objectLM<T>* e) {
    if (e->last_use != 0) ++m_unused;
    e->last_use = 0;
  }

  uint64_t next_use() { return ++m_use; }
  unsigned capacity() const { return m_capacity; }
  // Entries handed out at least once; only these exist.
  unsigned count() const { return m_count; }
  // Entry i, for i < count().
  managed_objectLM<T>& entry(unsigned i) { return m_entries[i]; }

 private:
  void Unlink(managed_objectLM<T>* e) {
    (e->older ? e->older->newer : m_oldest) = e->newer;
    (e->newer ? e->newer->older : m_newest) = e->older;
    e->older = e->newer = nullptr;
  }
  void Append(managed_objectLM<T>* e) {
    e->older = m_newest;
    e->newer = nullptr;
    (m_newest ? m_newest->newer : m_oldest) = e;
    m_newest = e;
  }

  unsigned m_capacity;
  unsigned m_count;
  uint64_t m_generation;
  uint64_t m_use;
  managed_objectLM<T>* m_entries;
  // Entries made, in use order; while no entry's use was given back, the
  // oldest has the smallest last_use.
  managed_objectLM<T>* m_oldest = nullptr;
  managed_objectLM<T>* m_newest = nullptr;
  unsigned m_unused = 0;  // entries made whose last_use is 0
};

}  // namespace base
