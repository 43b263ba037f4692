#pragma once
// The label-texture cache: a fixed number of entries, each a texture made
// once and kept, found by key (font id and text). Entries are recycled least
// recently used first; an accessor notices that its entry went to another
// key by the entry's generation stamp. Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/core/util/static.buffer.h"

template <typename T>
class object_manager;

template <typename T>
struct managed_object {
  object_manager<T>* owner = nullptr;
  core::static_buffer key;  // an owned copy of the key bytes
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
  ~object_manager() {
    for (auto& e : m_entries) e.key.release();
  }
  object_manager(const object_manager&) = delete;
  object_manager& operator=(const object_manager&) = delete;

  managed_object_accessor<T> get(const std::string& key) {
    auto found = m_map.find(View(key));
    if (found == m_map.end()) return managed_object_accessor<T>();
    return managed_object_accessor<T>(found->second->generation, found->second);
  }

  managed_object_accessor<T> create(const std::string& key) {
    managed_object<T>* entry = nullptr;
    if (m_capacity == 0) return managed_object_accessor<T>();
    auto existing = m_map.find(View(key));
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
      entry->key.release();
      entry->generation = ++m_generation;
      if (m_recycle) m_recycle(entry->payload);
    }
    if (entry != (existing != m_map.end() ? existing->second : nullptr))
      core::static_buffer::load(entry->key, key.data(), static_cast<uint32_t>(key.size()), true, false);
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
  // The key's bytes without a copy, for lookups.
  static core::static_buffer View(const std::string& key) {
    core::static_buffer view;
    core::static_buffer::load(view, key.data(), static_cast<uint32_t>(key.size()), false, false);
    return view;
  }

  unsigned m_capacity;
  MakeFn m_make;
  RecycleFn m_recycle;
  std::vector<managed_object<T>> m_entries;
  std::vector<managed_object<T>*> m_free;
  std::map<core::static_buffer, managed_object<T>*> m_map;  // shorter keys first
  uint64_t m_generation = 0;
  uint64_t m_use = 0;
};

class ITextureObject;
// A label texture: made by the texture manager with its entry, kept for the
// entry's life.
typedef ITextureObject* TextureX;
typedef object_manager<TextureX> LabelTextures;
