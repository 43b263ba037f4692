#pragma once
// Records in least-recently-used order, kept in one array and found through
// an open-addressed table of their positions. A touch costs a probe of the
// table and the record's own line, instead of a hash node, a list node and
// their neighbours scattered over the heap: the cache index of a large disk
// cache is touched once per tile.
//
// `Traits` gives `static size_t Hash(const T&)` and
// `static bool Same(const T&, const T&)`; records that are the same are
// listed once. Positions change when a record is erased (the last record
// fills the gap), so they are valid only until the next erase or pop.
// Not thread-safe: one owner.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace server {

template <typename T, typename Traits>
class LruRecords {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  size_t size() const { return m_slots.size(); }
  bool empty() const { return m_slots.empty(); }
  const T& front() const { return m_slots[m_head].record; }
  T& at(uint32_t position) { return m_slots[position].record; }
  const T& at(uint32_t position) const { return m_slots[position].record; }

  // The position of the record that is the same as `probe`, or kNone.
  uint32_t find(const T& probe) const {
    if (m_table.empty()) return kNone;
    const size_t mask = m_table.size() - 1;
    for (size_t i = Traits::Hash(probe) & mask;; i = (i + 1) & mask) {
      const uint32_t at = m_table[i];
      if (at == kNone) return kNone;
      if (Traits::Same(m_slots[at].record, probe)) return at;
    }
  }
  // As the most (back) or least (front) recently used; false, and nothing
  // changed, when the same record is listed.
  bool push_back(const T& r) { return Insert(r, false); }
  bool push_front(const T& r) { return Insert(r, true); }
  void move_to_back(uint32_t position) {
    if (position == m_tail) return;
    Unlink(position);
    LinkBack(position);
  }
  void pop_front() { Erase(m_head); }
  // Calls `drop` on each record, least recent first, and erases those it
  // answers true for.
  template <typename F>
  void erase_if(F drop) {
    std::vector<uint32_t> gone;
    for (uint32_t i = m_head; i != kNone; i = m_slots[i].next) {
      if (drop(m_slots[i].record)) gone.push_back(i);
    }
    // Highest positions first: the record moved into each gap is one kept.
    std::sort(gone.begin(), gone.end());
    for (size_t k = gone.size(); k-- > 0;) Erase(gone[k]);
  }
  // Least recent first.
  template <typename F>
  void for_each(F f) const {
    for (uint32_t i = m_head; i != kNone; i = m_slots[i].next) f(m_slots[i].record);
  }
  void clear() {
    m_slots.clear();
    m_table.clear();
    m_head = m_tail = kNone;
  }

 private:
  struct Slot {
    T record;
    uint32_t prev;
    uint32_t next;
  };

  bool Insert(const T& r, bool front) {
    if (find(r) != kNone) return false;
    if ((m_slots.size() + 1) * 2 > m_table.size()) Rehash(m_table.empty() ? 16 : m_table.size() * 2);
    const uint32_t position = static_cast<uint32_t>(m_slots.size());
    m_slots.push_back(Slot{r, kNone, kNone});
    m_table[FreeEntry(r)] = position;
    if (front) {
      LinkFront(position);
    } else {
      LinkBack(position);
    }
    return true;
  }
  size_t FreeEntry(const T& r) const {
    const size_t mask = m_table.size() - 1;
    size_t i = Traits::Hash(r) & mask;
    while (m_table[i] != kNone) i = (i + 1) & mask;
    return i;
  }
  size_t EntryOf(uint32_t position) const {
    const size_t mask = m_table.size() - 1;
    size_t i = Traits::Hash(m_slots[position].record) & mask;
    while (m_table[i] != position) i = (i + 1) & mask;
    return i;
  }
  void Rehash(size_t entries) {
    m_table.assign(entries, kNone);
    for (uint32_t p = 0; p < m_slots.size(); ++p) m_table[FreeEntry(m_slots[p].record)] = p;
  }
  void Unlink(uint32_t p) {
    Slot& s = m_slots[p];
    (s.prev == kNone ? m_head : m_slots[s.prev].next) = s.next;
    (s.next == kNone ? m_tail : m_slots[s.next].prev) = s.prev;
  }
  void LinkBack(uint32_t p) {
    m_slots[p].prev = m_tail;
    m_slots[p].next = kNone;
    (m_tail == kNone ? m_head : m_slots[m_tail].next) = p;
    m_tail = p;
  }
  void LinkFront(uint32_t p) {
    m_slots[p].prev = kNone;
    m_slots[p].next = m_head;
    (m_head == kNone ? m_tail : m_slots[m_head].prev) = p;
    m_head = p;
  }
  // Linear probing keeps no tombstones: entries after the hole that may
  // live there shift back into it.
  void EraseEntry(size_t hole) {
    const size_t mask = m_table.size() - 1;
    for (size_t j = (hole + 1) & mask; m_table[j] != kNone; j = (j + 1) & mask) {
      const size_t home = Traits::Hash(m_slots[m_table[j]].record) & mask;
      // The entry may move back unless its home lies cyclically in (hole, j].
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (stays) continue;
      m_table[hole] = m_table[j];
      hole = j;
    }
    m_table[hole] = kNone;
  }
  void Erase(uint32_t p) {
    EraseEntry(EntryOf(p));
    Unlink(p);
    const uint32_t last = static_cast<uint32_t>(m_slots.size() - 1);
    if (p != last) {
      m_table[EntryOf(last)] = p;
      m_slots[p] = m_slots[last];
      const Slot& s = m_slots[p];
      (s.prev == kNone ? m_head : m_slots[s.prev].next) = p;
      (s.next == kNone ? m_tail : m_slots[s.next].prev) = p;
    }
    m_slots.pop_back();
  }

  std::vector<Slot> m_slots;
  std::vector<uint32_t> m_table;  // a power of two, at most half full
  uint32_t m_head = kNone;
  uint32_t m_tail = kNone;
};

}  // namespace server
