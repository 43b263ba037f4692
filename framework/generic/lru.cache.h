#pragma once
// A cache of a fixed number of entries found by a byte-string key, each
// payload made once and kept; when all are taken the least recently used
// entry goes to the new key. An accessor notices that its entry went to
// another key by the entry's generation stamp. Not thread-safe: one thread
// owns a cache and its accessors; the cache owns the entries and their
// payloads' lifetime (recycle is called as an entry changes keys; the owner
// frees what is left through for_each).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

template <typename T>
class object_manager;

template <typename T>
struct managed_object {
  object_manager<T>* owner = nullptr;
  std::string key;
  uint64_t generation = 0;
  uint64_t last_use = 0;
  T payload{};
};

template <typename T>
class managed_object_accessor {
 public:
  managed_object_accessor() = default;
  managed_object_accessor(uint64_t generation, managed_object<T>* entry) : m_generation(generation), m_entry(entry) {}

  bool empty() const { return m_generation == 0 && m_entry == nullptr; }
  // The payload while the entry still holds this accessor's key (and marks
  // it used); else the accessor empties itself and gives null.
  T get() {
    if (!m_entry || m_entry->generation != m_generation) {
      m_generation = 0;
      m_entry = nullptr;
      return T{};
    }
    m_entry->last_use = m_entry->owner->next_use();
    return m_entry->payload;
  }
  managed_object<T>* entry() const { return m_entry; }

 private:
  uint64_t m_generation = 0;
  managed_object<T>* m_entry = nullptr;
};

// T is made by `make` when an entry is made and given `recycle` when the
// entry goes to another key.
template <typename T>
class object_manager {
 public:
  typedef T (*MakeFn)();
  typedef void (*RecycleFn)(T&);

  object_manager(unsigned capacity, MakeFn make, RecycleFn recycle)
      : m_capacity(capacity), m_make(make), m_recycle(recycle) {
    m_entries.reserve(capacity);  // entries never move: accessors point at them
  }
  object_manager(const object_manager&) = delete;
  object_manager& operator=(const object_manager&) = delete;

  managed_object_accessor<T> get(const std::string& key) {
    auto found = m_map.find(key);
    if (found == m_map.end()) return managed_object_accessor<T>();
    return managed_object_accessor<T>(found->second->generation, found->second);
  }

  managed_object_accessor<T> create(const std::string& key) {
    managed_object<T>* entry = nullptr;
    if (m_capacity == 0) return managed_object_accessor<T>();
    auto existing = m_map.find(key);
    if (existing != m_map.end()) {
      entry = existing->second;  // one entry per key
    } else if (!m_free.empty()) {
      entry = m_free.back();
      m_free.pop_back();
    } else if (m_entries.size() < m_capacity) {
      m_entries.emplace_back();
      entry = &m_entries.back();
      entry->owner = this;
      entry->generation = ++m_generation;
      if (m_make) entry->payload = m_make();
    } else {
      // The least recently used, the first of equals in key order.
      for (auto& item : m_map)
        if (!entry || item.second->last_use < entry->last_use) entry = item.second;
      m_map.erase(entry->key);
      entry->key.clear();
      entry->generation = ++m_generation;
      if (m_recycle) m_recycle(entry->payload);
    }
    if (entry != (existing != m_map.end() ? existing->second : nullptr)) entry->key = key;
    entry->last_use = next_use();
    m_map[entry->key] = entry;
    return managed_object_accessor<T>(entry->generation, entry);
  }

  uint64_t next_use() { return ++m_use; }
  unsigned capacity() const { return m_capacity; }
  size_t size() const { return m_entries.size(); }
  // Every entry's payload, for the owner's clean-up.
  template <typename F>
  void for_each(F f) {
    for (auto& e : m_entries) f(e.payload);
  }

 private:
  // Shorter keys first; keys of one length by their first differing byte,
  // read as a signed 8-bit value.
  struct ShorterFirst {
    bool operator()(const std::string& a, const std::string& b) const {
      if (a.size() != b.size()) return a.size() < b.size();
      for (size_t i = 0; i < a.size(); ++i) {
        const signed char x = static_cast<signed char>(a[i]), y = static_cast<signed char>(b[i]);
        if (x != y) return x < y;
      }
      return false;
    }
  };

  unsigned m_capacity;
  MakeFn m_make;
  RecycleFn m_recycle;
  std::vector<managed_object<T>> m_entries;
  std::vector<managed_object<T>*> m_free;
  std::map<std::string, managed_object<T>*, ShorterFirst> m_map;
  uint64_t m_generation = 0;
  uint64_t m_use = 0;
};
