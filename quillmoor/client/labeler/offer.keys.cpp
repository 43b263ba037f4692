/*
 * Insert probes onward from the key's hash to a free slot or an equal key, Clear empties the set
 * by moving the stamp, and Grow re-enters the live keys.
 */
#include "quillmoor/client/labeler/offer.keys.h"

#include <algorithm>

namespace client {

namespace {

size_t Hash(const LabelKey& k) {
  uint64_t h = ((uint64_t(k.key1) << 32) | k.key2) * 0x9E3779B97F4A7C15ull;
  h ^= uint64_t(k.feature) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<size_t>(h ^ (h >> 29) ^ (h >> 47));
}

}  // namespace

void OfferKeys::Clear() {
  m_count = 0;
  if (++m_stamp != 0) return;
  // After 2^32 frames the stamps wrap: wipe them once.
  for (Slot& s : m_slots) s.stamp = 0;
  // Stamp 0 marks a slot never taken, so the set's own stamp skips it.
  m_stamp = 1;
}

bool OfferKeys::Insert(const LabelKey& key) {
  // The 33rd key turns 64 slots into 128, so a probe always reaches a free slot and ends.
  if ((m_count + 1) * 2 > m_slots.size()) Grow();
  const size_t mask = m_slots.size() - 1;
  for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
    Slot& s = m_slots[i];
    if (s.stamp != m_stamp) {
      s.key = key;
      s.stamp = m_stamp;
      ++m_count;
      return true;
    }
    if (s.key == key) return false;
  }
}

void OfferKeys::Grow() {
  std::vector<Slot> old;
  old.swap(m_slots);
  m_slots.resize(std::max<size_t>(64, old.size() * 2));
  const uint32_t stamp = m_stamp;
  m_stamp = 1;
  m_count = 0;
  for (const Slot& s : old)
    if (s.stamp == stamp) Insert(s.key);
}

}  // namespace client
