// The cache index's record table against a plain list, through long runs of
// random touches, inserts at both ends, evictions and filtered erases. A
// hash that clusters keys makes probe chains long and wrap around the
// table's end, where erasing from open addressing goes wrong first.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>

#include "quillmoor/localserver/cache/lru.records.h"

namespace {

struct Record {
  int key;
  int value;
};

template <int kSpread>
struct Clustered {
  static size_t Hash(const Record& r) { return static_cast<size_t>(r.key / kSpread) * 0x9E3779B9u; }
  static bool Same(const Record& a, const Record& b) { return a.key == b.key; }
};

template <typename Traits>
void CompareWithAList(unsigned seed) {
  server::LruRecords<Record, Traits> table;
  std::list<Record> model;
  std::mt19937 random(seed);
  auto listed = [&](int key) {
    return std::find_if(model.begin(), model.end(), [&](const Record& r) { return r.key == key; });
  };
  for (int step = 0; step < 4000; ++step) {
    const int key = static_cast<int>(random() % 300);
    switch (random() % 6) {
      case 0:
      case 1: {  // a touch: found ones move to the back, new ones go there
        const uint32_t at = table.find(Record{key, 0});
        ASSERT_EQ(at == table.kNone, listed(key) == model.end()) << step;
        if (at != table.kNone) {
          table.at(at).value = step;
          table.move_to_back(at);
          model.splice(model.end(), model, listed(key));
          model.back().value = step;
        } else {
          ASSERT_TRUE(table.push_back(Record{key, step}));
          model.push_back(Record{key, step});
        }
        break;
      }
      case 2: {  // adopted as the oldest; refused when listed
        const bool fresh = listed(key) == model.end();
        ASSERT_EQ(table.push_front(Record{key, -step}), fresh) << step;
        if (fresh) model.push_front(Record{key, -step});
        break;
      }
      case 3:
        if (!model.empty()) {
          ASSERT_EQ(table.front().key, model.front().key) << step;
          table.pop_front();
          model.pop_front();
        }
        break;
      case 4:  // a listed record is never listed twice
        if (!model.empty()) {
          ASSERT_FALSE(table.push_back(Record{model.front().key, 0})) << step;
        }
        break;
      default:
        if (random() % 8 == 0) {  // drop about a third, seen oldest first
          const int mod = static_cast<int>(random() % 3);
          std::vector<int> seen;
          table.erase_if([&](const Record& r) {
            seen.push_back(r.key);
            return r.key % 3 == mod;
          });
          std::vector<int> expected;
          for (const Record& r : model) expected.push_back(r.key);
          ASSERT_EQ(seen, expected) << step;
          model.remove_if([&](const Record& r) { return r.key % 3 == mod; });
        }
    }
    std::vector<std::pair<int, int>> got, want;
    table.for_each([&](const Record& r) { got.emplace_back(r.key, r.value); });
    for (const Record& r : model) want.emplace_back(r.key, r.value);
    ASSERT_EQ(got, want) << "order after step " << step;
    ASSERT_EQ(table.size(), model.size());
    for (int k = 0; k < 300; k += 7) ASSERT_EQ(table.find(Record{k, 0}) != table.kNone, listed(k) != model.end());
  }
}

TEST(LruRecords, KeepTheOrderAndFindEveryRecordLikeAList) {
  for (unsigned seed : {1u, 2u, 3u}) {
    CompareWithAList<Clustered<1>>(seed);   // well spread
    CompareWithAList<Clustered<20>>(seed);  // runs of 20 keys share a home
  }
}

}  // namespace
