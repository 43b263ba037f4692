#pragma once
// The point labeler's placement key, and the set of keys offered in one
// frame, which finds a second offer of a label without searching the offers.
// The set is an open-addressed table kept from frame to frame: emptying it
// takes a new stamp, not a pass over the table. Main thread; the point
// labeler owns it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace client {

// Placement order: first key, second key, feature address.
struct LabelKey {
  uint32_t key1, key2;
  uintptr_t feature;
  bool operator<(const LabelKey& o) const {
    if (key1 != o.key1) return key1 < o.key1;
    if (key2 != o.key2) return key2 < o.key2;
    return feature < o.feature;
  }
  bool operator==(const LabelKey& o) const { return key1 == o.key1 && key2 == o.key2 && feature == o.feature; }
};

class OfferKeys {
 public:
  void Clear();
  // Adds the key: false when it is there already.
  bool Insert(const LabelKey& key);

 private:
  struct Slot {
    LabelKey key;
    uint32_t stamp = 0;  // the slot is taken when this is the set's stamp
  };
  void Grow();

  std::vector<Slot> m_slots;  // a power of two in size, at most half taken
  uint32_t m_stamp = 1;
  size_t m_count = 0;
};

}  // namespace client
